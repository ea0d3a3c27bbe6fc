// rivarad: the window of the text-printer tool.
#include <QApplication>
#include <QLocale>

#include "codepage.h"
#include "cups_printer.h"
#include "message_box.h"
#include "office_app.h"
#include "print_file.h"
#include "profile_store.h"
#include "startup.h"

namespace {

// The user's number and date conventions, from the system locale.
rivarad::NumberLocale SystemNumberLocale() {
    const QLocale locale = QLocale::system();
    rivarad::NumberLocale numbers;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // The print works in single-byte text: separators outside ASCII keep the defaults' shape.
    if (decimal.size() == 1 && decimal[0].unicode() < 128) {
        numbers.decimalSeparator = static_cast<char>(decimal[0].unicode());
    }
    if (group.size() == 1 && group[0].unicode() < 128) {
        numbers.groupSeparator = static_cast<char>(group[0].unicode());
    } else if (!group.isEmpty() && group[0].isSpace()) {
        numbers.groupSeparator = ' ';
    }
    numbers.shortDateFormat = locale.dateFormat(QLocale::ShortFormat).toStdString();
    return numbers;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(rivarad::kApplicationTitle));

    rivarad::CodePageConverter codePages(rivarad::CodePagesFromEnvironment());
    rivarad::CupsPrinter printer;
    rivarad::MainFormParts parts;
    parts.makeApp = [] { return rivarad::CreateOfficeApp(); };
    parts.printer = &printer;
    parts.registryPath = rivarad::DefaultRegistryPath();
    parts.printFilePath = rivarad::DefaultPrintFilePath();
    parts.text.locale = SystemNumberLocale();
    parts.text.codePages = &codePages;

    std::unique_ptr<rivarad::TMainForm> form = rivarad::OpenMainWindow(std::move(parts));
    if (!form) {
        return 1;
    }
    const int result = QApplication::exec();
    form.reset();
    rivarad::EndOfficeStartedHeadless();
    return result;
}
