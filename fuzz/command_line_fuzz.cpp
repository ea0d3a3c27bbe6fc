// The command line of both programs on any arguments: one argument a line, each byte one
// character as rivarad-print reads them, with rivarad-print's own options besides the shared
// ones; a sheet number given is read as the programs read it.

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include <QString>
#include <QStringList>

#include "command_line.h"
#include "fuzz_check.h"
#include "profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QStringList arguments;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view argument = rest.substr(0, end);
        arguments << QString::fromLatin1(argument.data(), static_cast<qsizetype>(argument.size()));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    rivarad::CommandLine line({
        QCommandLineOption(QStringList{"d", "printer"}, QString(), "PRINTER"),
        QCommandLineOption(QStringList{"output"}, QString(), "FILE"),
        QCommandLineOption(QStringList{"stdout"}),
        QCommandLineOption(QStringList{"encoding"}, QString(), "ENCODING"),
        QCommandLineOption(QStringList{"import"}, QString(), "FILE"),
    });
    try {
        line.Parse(arguments);
    } catch (const rivarad::CommandLineError& error) {
        FUZZ_CHECK(*error.what() != '\0');
        return 0;
    }
    FUZZ_CHECK(line.Positional().size() <= arguments.size());
    if (line.IsSet("sheet")) {
        try {
            const int sheet = rivarad::SheetNumberOf(line.Value("sheet").toLatin1().toStdString());
            FUZZ_CHECK(sheet >= 1 && sheet <= 99);
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}
