// rivarad-print: the print command from the command line, for scripts and machines without a
// display. It reads the stored profile of a sheet number (never writes it) and prints through
// the same print command as the window.

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "codepage.h"
#include "command_line.h"
#include "cups_printer.h"
#include "office_app.h"
#include "office_options.h"
#include "print_command.h"
#include "print_file.h"
#include "printer_code_page.h"
#include "profile_store.h"
#include "program_version.h"
#include "readable_message.h"
#include "registry_file.h"
#include "registry_import.h"
#include "system_locale.h"
#include "text_file.h"
#include "unicode_text.h"
#include "user_language.h"
#include "user_message.h"
#include "user_text.h"

namespace {

const char* const kUsage = QT_TRANSLATE_NOOP(
    "PrintOptions",
    "Usage: rivarad-print [--sheet N] [--active] [-d PRINTER] [--output FILE | --stdout]\n"
    "                     [--encoding utf-8|oem] [--codepage N] [--import FILE] [--pipe NAME]\n"
    "                     [WORKBOOK...]\n");

const char* const kHelp = QT_TRANSLATE_NOOP(
    "PrintOptions",
    "Prints the active sheet of WORKBOOK as raw DOS text on the printer of the profile (the\n"
    "default CUPS printer unless the profile names one), with the stored layout profile of a\n"
    "sheet number, exactly as the print button of the rivarad window does. WORKBOOK is handed\n"
    "to the office as the template of a new workbook, with the values stored in it; a .csv or\n"
    ".txt file is read as UTF-8 when it is valid UTF-8, else in the locale's ANSI code page, its\n"
    "fields separated by \",\", \";\" or TAB as its first lines show.\n"
    "A file that cannot be opened (missing, a folder, empty, protected by a password, no\n"
    "spreadsheet) ends the print with a message naming it.\n"
    "\n"
    "Several WORKBOOKs are printed one after the other on one office, each a print of its own\n"
    "(its start codes, its lines, its paper feeds and ~/ToPrint.txt after it), all with the\n"
    "same options; with --output the file holds the prints one after the other. A workbook\n"
    "whose print fails is named on standard error with the reason, and the run goes on with\n"
    "the next one.\n"
    "\n"
    "  --sheet N      use the stored profile of sheet number N (1 to 99, default 1); a number\n"
    "                 without a stored profile uses the start-up defaults. The profile is read,\n"
    "                 never written.\n"
    "  --active       print the workbook that is active in the running office instead of a file\n"
    "  -d, --printer PRINTER\n"
    "                 send the jobs to the CUPS destination PRINTER, whatever printer the profile\n"
    "                 names (as lp -d)\n"
    "  --output FILE  write the lines as a text file FILE instead of printing: without the\n"
    "                 printer's start codes and paper feeds, a form feed at the start of every\n"
    "                 page after the first; in UTF-8 with LF line ends unless --encoding oem\n"
    "  --stdout       write the bytes that would reach the printer to standard output, job after\n"
    "                 job, instead of printing (for a preview or a pipe); with --encoding, the\n"
    "                 text file of --output instead\n"
    "  --encoding utf-8|oem\n"
    "                 the text file's encoding: utf-8 (the default of --output), or oem, the\n"
    "                 printer's code page with CR LF line ends\n"
    "  --codepage N   print in the OEM code page N (437, 720, 737, 775, 850, 852, 857, 862 or\n"
    "                 866) whatever the profile or the printer chooses; 0 is the locale's\n"
    "  --import FILE  first take the profiles of a file exported by the Windows registry editor\n"
    "                 into the settings, and say how many profiles it held; without WORKBOOK or\n"
    "                 --active nothing is printed\n"
    "  --pipe NAME    reach the office on the pipe NAME instead of \"rivarad\" (an office\n"
    "                 started here then listens on NAME)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "The office is LibreOffice Calc, reached on its pipe or started (headless when\n"
    "there is no display). An office started headless by rivarad is ended by the last rivarad\n"
    "process that uses it; one the user started is never ended.\n"
    "The print file is ~/ToPrint.txt; the settings are $XDG_CONFIG_HOME/Rudev/Rivarad.reg.\n"
    "Numbers follow the locale (LC_ALL, LC_NUMERIC, LANG). The code page is the profile's,\n"
    "else the one a Rivarad printer application behind the printer is set to, else the\n"
    "locale's (LC_ALL, LC_CTYPE, LANG). Characters the code page lacks print as \"?\", and\n"
    "their count is said on standard error.\n"
    "A profile's page length, repeated rows and start codes are set on the page \"Page\"\n"
    "of the window's settings dialog; see the README for the page rule.\n"
    "\n"
    "Every line goes to the printer queue as a job of its own. While the queue is full the\n"
    "print waits as long as the queue's jobs complete, and says so once on standard error; at\n"
    "the first line the queue does not take, nothing more is sent.\n"
    "\n"
    "Exit status: 0 when every line reached the printer queue; 1 when a print failed, with\n"
    "the message the window would show on standard error (which line stopped it, and why);\n"
    "2 for a wrong command line; 129, 130 or 143 when SIGHUP, SIGINT or SIGTERM ended the run\n"
    "(between two lines, never within one; the workbooks after it are not printed).\n");

struct Options {
    int sheet = 1;
    bool active = false;
    bool toStdout = false;
    bool help = false;
    bool version = false;
    std::string printer;
    bool printerGiven = false;
    std::string output;
    std::optional<rivarad::TextEncoding> encoding;
    std::string importFile;
    std::string pipe;
    std::optional<std::string> codePage;
    std::vector<std::string> workbooks;
};

// The signal that asked the print to end, 0 while none did.
volatile std::sig_atomic_t endingSignal = 0;

void OnEndingSignal(int signal) {
    endingSignal = signal;
}

// SIGHUP, SIGINT and SIGTERM end the print between two lines, so that the office this run
// started is ended and no job is cut in half.
void CatchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, not failed: a read of the office's pipe that a signal interrupted would
    // otherwise break the connection to the office.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
        sigaction(signal, &action, nullptr);
    }
}

std::string Text(const char* source) {
    return rivarad::Tr("PrintOptions", source);
}

// A wrong command line, as the shared reader of both programs' command lines reports one.
using UsageError = rivarad::CommandLineError;

int SheetNumber(const std::string& text) {
    try {
        return rivarad::SheetNumberOf(text);
    } catch (const std::invalid_argument& error) {
        throw UsageError{error.what()};
    }
}

rivarad::TextEncoding EncodingOf(const std::string& text) {
    if (text == "utf-8" || text == "UTF-8" || text == "utf8") {
        return rivarad::TextEncoding::Utf8;
    }
    if (text == "oem" || text == "OEM") {
        return rivarad::TextEncoding::Oem;
    }
    throw UsageError{rivarad::FormatText(
        rivarad::Tr("PrintOptions", "the encoding must be utf-8 or oem, not '%1'"), {text})};
}

Options ParseOptions(int argc, char* argv[]) {
    // Each byte as one character, so that a file name comes back as the bytes it was given
    // (an old archive's names may be in another code page than the locale's).
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLatin1(argv[i]);
    }
    rivarad::CommandLine line({
        QCommandLineOption(QStringList{"d", "printer"}, QString(), "PRINTER"),
        QCommandLineOption(QStringList{"output"}, QString(), "FILE"),
        QCommandLineOption(QStringList{"stdout"}),
        QCommandLineOption(QStringList{"encoding"}, QString(), "ENCODING"),
        QCommandLineOption(QStringList{"import"}, QString(), "FILE"),
        QCommandLineOption(QStringList{"codepage"}, QString(), "N"),
    });
    line.Parse(arguments);
    const auto value = [&](const char* name) { return line.Value(name).toLatin1().toStdString(); };
    Options options;
    for (const QString& workbook : line.Positional()) {
        options.workbooks.push_back(workbook.toLatin1().toStdString());
    }
    options.help = line.IsSet("help");
    options.version = line.IsSet("version");
    if (line.IsSet("sheet")) {
        options.sheet = SheetNumber(value("sheet"));
    }
    options.active = line.IsSet("active");
    options.toStdout = line.IsSet("stdout");
    if (line.IsSet("printer")) {
        options.printer = value("printer");
        options.printerGiven = true;
    }
    options.output = value("output");
    if (line.IsSet("encoding")) {
        options.encoding = EncodingOf(value("encoding"));
    }
    options.pipe = value("pipe");
    options.importFile = value("import");
    if (line.IsSet("codepage")) {
        options.codePage = value("codepage");
        try {
            rivarad::CodePageOf(*options.codePage);
        } catch (const std::runtime_error& error) {
            throw UsageError{error.what()};
        }
    }
    if (!options.output.empty() && options.toStdout) {
        throw UsageError{rivarad::Tr("PrintOptions", "give either --output or --stdout")};
    }
    if (options.encoding && options.output.empty() && !options.toStdout) {
        throw UsageError{rivarad::Tr("PrintOptions", "--encoding belongs to --output or --stdout")};
    }
    if (options.printerGiven && options.printer.empty()) {
        throw UsageError{rivarad::Tr("PrintOptions", "the printer name is empty")};
    }
    if (!options.workbooks.empty() && options.active) {
        throw UsageError{rivarad::Tr("PrintOptions", "give either a workbook or --active")};
    }
    if (options.workbooks.empty() && !options.active && options.importFile.empty() &&
        !options.help && !options.version) {
        throw UsageError{rivarad::Tr("PrintOptions", "no workbook given")};
    }
    return options;
}

[[noreturn]] void StdoutFailed() {
    throw std::runtime_error(
        rivarad::FormatText(rivarad::Tr("PrintOptions", "Cannot write to standard output: %1"),
                            {std::strerror(errno)}));
}

// Writes the pieces to standard output and flushes it; a failure throws.
void WriteStdout(const std::vector<std::string>& pieces) {
    for (const auto& bytes : pieces) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            StdoutFailed();
        }
    }
    if (std::fflush(stdout) != 0) {
        StdoutFailed();
    }
}

// The message of a failed print as the window's error box shows it, file URLs decoded to the
// paths they name.
std::string Readable(const std::string& message) {
    // A file name in another code page stays the bytes the user gave.
    if (!rivarad::IsValidUtf8(message)) {
        return rivarad::WithFullStop(message);
    }
    return rivarad::ReadableMessage(rivarad::WithFullStop(message)).toStdString();
}

// Prints the active workbook or the workbooks one after the other; gives the exit status.
int Print(const Options& options, const std::string& registryPath) {
    const rivarad::SheetProfile profile = rivarad::ReadStoredProfile(registryPath, options.sheet);
    rivarad::CodePageConverter codePages(rivarad::CodePagesFromEnvironment());
    rivarad::TextContext text;
    text.locale = rivarad::SystemNumberLocale();
    text.codePages = &codePages;

    rivarad::RecordingPrinter recorder;
    rivarad::CupsPrinter cups(rivarad::ProgramPatience());
    const bool recorded = options.toStdout || !options.output.empty();
    rivarad::RawPrinter& printer = recorded ? static_cast<rivarad::RawPrinter&>(recorder) : cups;

    rivarad::PrintRequest request;
    request.range = rivarad::RangeOf(profile);
    request.lists = rivarad::ListsOf(profile);
    request.page = rivarad::PageValuesOf(profile);
    if (options.printerGiven) {
        request.page.printer = options.printer;
    }
    if (options.codePage) {
        request.page.codepage = *options.codePage;
    }
    request.printActive = options.active;

    const rivarad::OfficeOptions office =
        rivarad::OfficeOptionsFor(codePages, text.locale, options.pipe);
    rivarad::PrintCommand command([office] { return rivarad::CreateOfficeApp(office); }, printer,
                                  rivarad::DefaultPrintFilePath(), text);
    command.UsePrinterCodePages(rivarad::PrinterCodePage);
    rivarad::PrintProgress progress;
    // The text file decodes the jobs in the code page of the print they came from.
    std::unique_ptr<rivarad::CodePageConverter> printPages;
    progress.codePageChosen = [&](int oem) {
        if (!printPages || printPages->pages().oem != oem) {
            printPages = std::make_unique<rivarad::CodePageConverter>(
                rivarad::CodePagesOfChoice(oem, codePages.pages()));
        }
    };
    // In a run of several workbooks the count names its workbook.
    std::string printing;
    progress.charactersMissing = [&printing](rivarad::MissingCount count, int oem) {
        const std::string message = rivarad::MissingCharactersMessage(count, oem);
        std::cerr << (printing.empty() ? message : rivarad::NamingWorkbook(printing, message))
                  << std::endl;
    };
    progress.cancelled = [] { return endingSignal != 0; };
    bool toldFull = false;
    progress.queueFull = [&toldFull](int line, int total) {
        if (!toldFull) {
            toldFull = true;
            std::cerr << rivarad::QueueFullMessage(line, total) << std::endl;
        }
    };

    // The text file of --output holds the prints one after the other; it is written once the
    // run ends, when at least one print was done.
    std::string textFile;
    bool anyPrinted = false;
    const auto takeJobs = [&] {
        anyPrinted = true;
        if (!options.output.empty()) {
            textFile += rivarad::TextFileOfJobs(
                recorder.jobs, options.encoding.value_or(rivarad::TextEncoding::Utf8),
                printPages ? *printPages : codePages);
        } else if (options.toStdout && options.encoding) {
            WriteStdout({rivarad::TextFileOfJobs(recorder.jobs, *options.encoding,
                                                 printPages ? *printPages : codePages)});
        } else if (options.toStdout) {
            WriteStdout(recorder.jobs);
        }
        recorder.jobs.clear();
    };
    const auto writeTextFile = [&] {
        if (!options.output.empty() && anyPrinted) {
            rivarad::WriteTextFile(options.output, textFile);
        }
    };

    int status = 0;
    if (options.active) {
        command.Run(request, progress);
        takeJobs();
    } else {
        std::vector<std::string> paths;
        for (const auto& workbook : options.workbooks) {
            paths.push_back(workbook.empty() ? workbook
                                             : std::filesystem::absolute(workbook).string());
        }
        rivarad::WorkbookRunWatchers watchers;
        if (paths.size() > 1) {
            watchers.starting = [&](int number, const std::string&) {
                printing = options.workbooks[static_cast<std::size_t>(number) - 1];
            };
        }
        watchers.printed = [&](int) { takeJobs(); };
        watchers.failed = [&](int number, const std::string& message) {
            recorder.jobs.clear();
            // A print of its own names its workbook only when the office's message does.
            std::cerr << "rivarad-print: "
                      << (paths.size() > 1 ? rivarad::NamingWorkbook(options.workbooks[number - 1],
                                                                     Readable(message))
                                           : Readable(message))
                      << '\n';
            status = 1;
        };
        try {
            rivarad::PrintWorkbooks(command, request, paths, progress, watchers);
        } catch (const rivarad::PrintCancelled&) {
            writeTextFile();
            throw;
        }
    }
    writeTextFile();
    return status;
}

int Run(const Options& options) {
    const std::string registryPath = rivarad::DefaultRegistryPath();
    if (!options.importFile.empty()) {
        const int taken = rivarad::ImportRegistryExport(options.importFile, registryPath,
                                                        [] { return endingSignal != 0; });
        // With --stdout the standard output carries printer bytes only.
        (options.toStdout ? std::cerr : std::cout)
            << rivarad::FormatText(
                   rivarad::Tr("PrintOptions", "Imported %n profile(s) from %1", nullptr, taken),
                   {options.importFile})
            << '\n';
    }
    if (options.active || !options.workbooks.empty()) {
        return Print(options, registryPath);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The application object carries the translations of the messages; it reads no options.
    QCoreApplication texts(argc, argv);
    rivarad::InstallTranslations();
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "rivarad-print: " << e.what() << '\n' << Text(kUsage);
        return 2;
    }
    if (options.help) {
        std::cout << Text(kUsage) << '\n' << Text(kHelp);
        return 0;
    }
    if (options.version) {
        rivarad::WriteVersion("rivarad-print");
        return 0;
    }
    CatchEndingSignals();
    int status = 0;
    // A signal gives its status only when it cut the run short: one that comes once the work
    // is done changes nothing of it.
    bool cut = false;
    try {
        status = Run(options);
    } catch (const rivarad::PrintCancelled& e) {
        std::cerr << "rivarad-print: " << Readable(e.what()) << '\n';
        status = 1;
        cut = true;
    } catch (const rivarad::RegistryCancelled& e) {
        std::cerr << "rivarad-print: " << Readable(e.what()) << '\n';
        status = 1;
        cut = true;
    } catch (const std::exception& e) {
        std::cerr << "rivarad-print: " << Readable(e.what()) << '\n';
        status = 1;
        cut = endingSignal != 0;
    }
    rivarad::EndOfficeStartedHeadless();
    if (cut && endingSignal != 0) {
        return 128 + endingSignal;
    }
    return status;
}
