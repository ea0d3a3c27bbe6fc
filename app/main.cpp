// rivarad: the window of the text-printer tool.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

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

// Qt's own options of a GUI program (with their values), which QApplication takes before the
// program reads its command line.
bool IsToolkitOption(const QString& argument, bool& takesValue) {
    static const QStringList withValue = {"platform",
                                          "platformpluginpath",
                                          "platformtheme",
                                          "plugin",
                                          "qwindowgeometry",
                                          "qwindowicon",
                                          "qwindowtitle",
                                          "session",
                                          "display",
                                          "geometry",
                                          "title",
                                          "name",
                                          "style",
                                          "stylesheet",
                                          "qmljsdebugger",
                                          "fn",
                                          "font",
                                          "bg",
                                          "background",
                                          "fg",
                                          "foreground",
                                          "btn",
                                          "button",
                                          "visual",
                                          "ncols",
                                          "cmap",
                                          "im",
                                          "inputstyle"};
    static const QStringList flags = {"reverse", "nograb", "dograb", "sync", "widgetcount"};
    if (!argument.startsWith(u'-') || argument == QLatin1String("--")) {
        return false;
    }
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const bool joined = name.contains(u'=');
    name = name.section(u'=', 0, 0);
    takesValue = withValue.contains(name) && !joined;
    return withValue.contains(name) || flags.contains(name);
}

// The window's own arguments of a command line, Qt's left out, as QApplication leaves them.
QStringList WithoutToolkitOptions(const QStringList& arguments) {
    QStringList own;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        bool takesValue = false;
        if (arguments[at] == QLatin1String("--")) {
            own += arguments.mid(at);
            break;
        }
        if (IsToolkitOption(arguments[at], takesValue)) {
            at += takesValue ? 1 : 0;
            continue;
        }
        own << arguments[at];
    }
    return own;
}

// The message for a start without a display, in the user's language: translated while the
// command line is read, as no translation is installed while QApplication starts.
QString& NoDisplayMessage() {
    static QString message;
    return message;
}

// The command line is read before the window's application object, which needs a display: a
// wrong one ends with status 2 and its message wherever rivarad is started.
bool CommandLineIsRight(int argc, char* argv[]) {
    QCoreApplication texts(argc, argv);
    rivarad::InstallTranslations();
    try {
        rivarad::ParseWindowOptions(WithoutToolkitOptions(QCoreApplication::arguments().mid(1)));
    } catch (const rivarad::WindowUsageError& error) {
        std::fprintf(stderr, "rivarad: %s\n%s", error.what(),
                     rivarad::WindowUsage().toStdString().c_str());
        return false;
    }
    NoDisplayMessage() = QCoreApplication::translate(
        "WindowOptions",
        "rivarad: no display to open the window on (DISPLAY=%1): start rivarad on a desktop, or "
        "print without a window with rivarad-print (rivarad-print --help)");
    return true;
}

QtMessageHandler& ToolkitHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// While the application object connects to the display: Qt's fatal failure to find one (which
// would abort with its own advice) becomes the window's message and status 1.
void NoDisplayIsAMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        ToolkitHandler()(type, context, text);
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    const QString message = NoDisplayMessage().arg(
        display.isEmpty() ? QStringLiteral("\"\"") : QString::fromLocal8Bit(display));
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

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
    if (!CommandLineIsRight(argc, argv)) {
        return 2;
    }
    ToolkitHandler() = qInstallMessageHandler(NoDisplayIsAMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(ToolkitHandler());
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
