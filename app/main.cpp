// rivarad: the window of the text-printer tool.
#include <QApplication>

#include <chrono>
#include <cstdio>

#include "codepage.h"
#include "cups_printer.h"
#include "message_box.h"
#include "office_app.h"
#include "office_options.h"
#include "print_file.h"
#include "printer_code_page.h"
#include "profile_store.h"
#include "program_version.h"
#include "startup.h"
#include "system_locale.h"
#include "user_language.h"
#include "window_options.h"
#include "window_server.h"

namespace {

// How long the window already open has to take a later start's arguments; it may be in the
// middle of a call into the office, which is limited to two minutes, but a start that waits
// longer than this opens a window of its own instead.
constexpr std::chrono::seconds kOpenWindowAnswers{20};

}  // namespace

int main(int argc, char* argv[]) {
    // Help and version need no display.
    if (rivarad::AsksForHelp(argc, argv)) {
        QCoreApplication texts(argc, argv);
        rivarad::InstallTranslations();
        std::fputs((rivarad::WindowUsage() + rivarad::WindowHelp()).toStdString().c_str(), stdout);
        return 0;
    }
    if (rivarad::AsksForVersion(argc, argv)) {
        rivarad::WriteVersion("rivarad");
        return 0;
    }
    QApplication app(argc, argv);
    rivarad::InstallTranslations();
    rivarad::WindowOptions options;
    try {
        options = rivarad::ParseWindowOptions(QApplication::arguments().mid(1));
    } catch (const rivarad::WindowUsageError& error) {
        std::fprintf(stderr, "rivarad: %s\n%s", error.what(),
                     rivarad::WindowUsage().toStdString().c_str());
        return 2;
    }
    rivarad::PrepareApplication();

    // One window per user: a window already open takes the arguments, and this start ends.
    const std::string registryPath = rivarad::DefaultRegistryPath();
    rivarad::WindowServer windows;
    const rivarad::WindowStart start =
        windows.Start(rivarad::WindowServerName(registryPath, options.pipe),
                      rivarad::HandedArguments(options), kOpenWindowAnswers);
    if (start == rivarad::WindowStart::HandedOver) {
        return 0;
    }

    rivarad::CodePageConverter codePages(rivarad::CodePagesFromEnvironment());
    rivarad::CupsPrinter printer(rivarad::ProgramPatience());
    rivarad::MainFormParts parts;
    parts.text.locale = rivarad::SystemNumberLocale();
    const rivarad::OfficeOptions office =
        rivarad::OfficeOptionsFor(codePages, parts.text.locale, options.pipe);
    parts.makeApp = [office] { return rivarad::CreateOfficeApp(office); };
    parts.activeBook = [office] { return rivarad::ActiveWorkbookName(office); };
    parts.printer = &printer;
    parts.registryPath = registryPath;
    parts.printFilePath = rivarad::DefaultPrintFilePath();
    parts.text.codePages = &codePages;
    parts.printerCodePages = rivarad::PrinterCodePage;

    std::unique_ptr<rivarad::TMainForm> form = rivarad::OpenMainWindow(std::move(parts));
    if (!form) {
        return 1;
    }
    rivarad::ApplyWindowOptions(*form, options);
    rivarad::WriteStateIfAsked(*form);
    windows.OnArguments([&form](const QStringList& arguments) {
        return rivarad::TakeHandedArguments(*form, arguments);
    });
    const int result = QApplication::exec();
    windows.OnArguments({});
    form.reset();
    rivarad::EndOfficeStartedWithWindows();
    rivarad::EndOfficeStartedHeadless();
    return result;
}
