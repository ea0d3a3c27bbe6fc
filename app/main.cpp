// rivarad: the window of the text-printer tool.
#include <QApplication>

#include "codepage.h"
#include "cups_printer.h"
#include "message_box.h"
#include "office_app.h"
#include "print_file.h"
#include "profile_store.h"
#include "startup.h"
#include "system_locale.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    rivarad::PrepareApplication();

    rivarad::CodePageConverter codePages(rivarad::CodePagesFromEnvironment());
    rivarad::CupsPrinter printer;
    rivarad::MainFormParts parts;
    parts.text.locale = rivarad::SystemNumberLocale();
    rivarad::OfficeOptions office;
    office.ansiCodePage = codePages.pages().ansi;
    office.listSeparator = rivarad::ListSeparator(parts.text.locale);
    parts.makeApp = [office] { return rivarad::CreateOfficeApp(office); };
    parts.printer = &printer;
    parts.registryPath = rivarad::DefaultRegistryPath();
    parts.printFilePath = rivarad::DefaultPrintFilePath();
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
