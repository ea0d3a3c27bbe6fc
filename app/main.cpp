// rivarad: the window of the text-printer tool.
#include <QApplication>
#include <QIcon>

#include <cstdio>

#include "codepage.h"
#include "cups_printer.h"
#include "message_box.h"
#include "office_app.h"
#include "print_file.h"
#include "profile_store.h"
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
        std::fputs("rivarad " RIVARAD_VERSION "\n", stdout);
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
    // The desktop entry and the icon of the installed program, for the task bar and the dock.
    QGuiApplication::setDesktopFileName(QStringLiteral("rivarad"));
    if (QIcon::hasThemeIcon(QStringLiteral("rivarad"))) {
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("rivarad")));
    }

    rivarad::CodePageConverter codePages(rivarad::CodePagesFromEnvironment());
    rivarad::CupsPrinter printer;
    rivarad::MainFormParts parts;
    parts.text.locale = rivarad::SystemNumberLocale();
    rivarad::OfficeOptions office;
    office.ansiCodePage = codePages.pages().ansi;
    office.listSeparator = rivarad::ListSeparator(parts.text.locale);
    if (!options.pipe.empty()) {
        office.pipeName = options.pipe;
    }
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
