// rivarad: the window of the text-printer tool.
#include <QApplication>

#include <cstdio>

#include "codepage.h"
#include "cups_printer.h"
#include "message_box.h"
#include "office_app.h"
#include "office_options.h"
#include "print_file.h"
#include "profile_store.h"
#include "program_version.h"
#include "startup.h"
#include "system_locale.h"
#include "window_options.h"

int main(int argc, char* argv[]) {
    // Help and version need no display.
    if (rivarad::AsksForHelp(argc, argv)) {
        std::fputs(rivarad::kWindowUsage, stdout);
        std::fputs(rivarad::kWindowHelp, stdout);
        return 0;
    }
    if (rivarad::AsksForVersion(argc, argv)) {
        rivarad::WriteVersion("rivarad");
        return 0;
    }
    QApplication app(argc, argv);
    rivarad::WindowOptions options;
    try {
        options = rivarad::ParseWindowOptions(QApplication::arguments().mid(1));
    } catch (const rivarad::WindowUsageError& error) {
        std::fprintf(stderr, "rivarad: %s\n%s", error.what(), rivarad::kWindowUsage);
        return 2;
    }
    rivarad::PrepareApplication();

    rivarad::CodePageConverter codePages(rivarad::CodePagesFromEnvironment());
    rivarad::CupsPrinter printer;
    rivarad::MainFormParts parts;
    parts.text.locale = rivarad::SystemNumberLocale();
    const rivarad::OfficeOptions office =
        rivarad::OfficeOptionsFor(codePages, parts.text.locale, options.pipe);
    parts.makeApp = [office] { return rivarad::CreateOfficeApp(office); };
    parts.printer = &printer;
    parts.registryPath = rivarad::DefaultRegistryPath();
    parts.printFilePath = rivarad::DefaultPrintFilePath();
    parts.text.codePages = &codePages;

    std::unique_ptr<rivarad::TMainForm> form = rivarad::OpenMainWindow(std::move(parts));
    if (!form) {
        return 1;
    }
    rivarad::ApplyWindowOptions(*form, options);
    rivarad::WriteStateIfAsked(*form);
    const int result = QApplication::exec();
    form.reset();
    rivarad::EndOfficeStartedHeadless();
    return result;
}
