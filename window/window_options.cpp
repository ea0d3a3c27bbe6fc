#include "window_options.h"

#include <cstring>
#include <stdexcept>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include "command_line.h"
#include "main_form.h"
#include "message_box.h"
#include "profile.h"
#include "workbook_file.h"

namespace rivarad {

const char* const kWindowUsage = QT_TRANSLATE_NOOP(
    "WindowOptions", "Usage: rivarad [--sheet N] [--active] [--pipe NAME] [FILE]\n");

const char* const kWindowHelp = QT_TRANSLATE_NOOP(
    "WindowOptions",
    "Opens the rivarad window, which prints a range of the active sheet of a workbook as raw\n"
    "DOS text on the printer of the profile (the default CUPS printer unless the profile names\n"
    "one), with the stored layout profile of a sheet number.\n"
    "\n"
    "  FILE         choose FILE in the window's file choice: its directory is shown and its\n"
    "               name stands in the file name edit, ready for \"Print\". A FILE that does\n"
    "               not exist still opens the window, which says so.\n"
    "  --sheet N    start with the profile of sheet number N (1 to 99, default 1)\n"
    "  --active     tick \"File already open and active\": print the workbook that is active in\n"
    "               the running office (the office's Tools menu entry starts rivarad so)\n"
    "  --pipe NAME  reach the office on the pipe NAME instead of \"rivarad\"\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "The office is LibreOffice Calc, reached on its pipe or started. The settings are\n"
    "$XDG_CONFIG_HOME/Rudev/Rivarad.reg, the print file ~/ToPrint.txt. Printing without a\n"
    "window: rivarad-print --help.\n");

namespace {

QString Text(const char* source) {
    return QCoreApplication::translate("WindowOptions", source);
}

bool Asks(int argc, char* argv[], std::initializer_list<const char*> names) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            return false;
        }
        for (const char* name : names) {
            if (std::strcmp(argv[i], name) == 0) {
                return true;
            }
        }
    }
    return false;
}

int SheetNumber(const QString& text) {
    try {
        return SheetNumberOf(text.toStdString());
    } catch (const std::invalid_argument& error) {
        throw WindowUsageError(error.what());
    }
}

// The message shown when the file given on the command line cannot be printed from (the print
// command's file check: missing, a folder, unreadable, empty, protected); nothing when it can.
std::optional<std::string> MissingFileMessage(const QString& path) {
    // The print command's own file check, so that the window says what a print would say.
    const std::string name = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toStdString();
    try {
        CheckWorkbookFile(name);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return std::nullopt;
}

// Makes the file the window's choice, as a click on it in the file list would.
void ChooseFile(TMainForm& form, const QString& path) {
    const QFileInfo info(path);
    const QString directory = QDir::cleanPath(info.absolutePath());
    if (QFileInfo(directory).isDir()) {
        RunHandler([&] { form.ChangeDirectory(directory); });
    }
    // A directory that is missing or cannot be read leaves the file choice as it was: the name
    // alone would name a file of another directory.
    if (form.Directory() != directory) {
        return;
    }
    form.ChooseFileName(info.fileName());
}

}  // namespace

bool AsksForHelp(int argc, char* argv[]) {
    return Asks(argc, argv, {"--help", "-h"});
}

bool AsksForVersion(int argc, char* argv[]) {
    return Asks(argc, argv, {"--version"});
}

QString WindowUsage() {
    return Text(kWindowUsage);
}

QString WindowHelp() {
    return Text(kWindowHelp);
}

WindowOptions ParseWindowOptions(const QStringList& arguments) {
    CommandLine line;
    line.Parse(arguments);
    WindowOptions options;
    const QStringList files = line.Positional();
    if (files.size() > 1) {
        throw WindowUsageError(
            QCoreApplication::translate("WindowOptions", "only one file can be chosen")
                .toStdString());
    }
    if (!files.isEmpty()) {
        options.file = files.first();
    }
    if (line.IsSet(QStringLiteral("sheet"))) {
        options.sheet = SheetNumber(line.Value(QStringLiteral("sheet")));
        options.sheetGiven = true;
    }
    options.pipe = line.Value(QStringLiteral("pipe")).toStdString();
    options.active = line.IsSet(QStringLiteral("active"));
    return options;
}

void WriteStateIfAsked(const TMainForm& form) {
    const QString path = qEnvironmentVariable("RIVARAD_STATE_FILE");
    if (path.isEmpty()) {
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    const QString state = QStringLiteral("sheet=%1\nactive=%2\ndirectory=%3\nfile=%4\n")
                              .arg(QString::fromStdString(form.SheetNumberText()))
                              .arg(form.FileActive() ? 1 : 0)
                              .arg(form.Directory(), form.FileName());
    file.write(state.toUtf8());
    file.commit();
}

namespace {

// Chooses the file and says, once the window is on the screen, why it cannot be printed from.
void ChooseGivenFile(TMainForm& form, const QString& file) {
    ChooseFile(form, file);
    if (const auto message = MissingFileMessage(file)) {
        // Shown once the window is on the screen, over it.
        QTimer::singleShot(0, &form, [text = *message] { ShowErrorBox(text); });
    }
}

// How often a window busy with a dialog or a print looks again whether it can take them.
constexpr int kBusyAgainMs = 250;

// Takes a later start's options once no dialog, message box or print holds the window.
void TakeWhenFree(QPointer<TMainForm> form, const WindowOptions& options) {
    if (form.isNull()) {
        return;
    }
    if (QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(kBusyAgainMs, form, [form, options] { TakeWhenFree(form, options); });
        return;
    }
    if (options.sheetGiven) {
        form->SetSheetNumber(options.sheet);
    }
    if (options.active || options.file) {
        form->SetFileActive(options.active);
    }
    if (options.file) {
        ChooseGivenFile(*form, *options.file);
    }
    WriteStateIfAsked(*form);
}

// Shows the window in front, also when it was minimized.
void BringToFront(QWidget& window) {
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

void ApplyWindowOptions(TMainForm& form, const WindowOptions& options) {
    if (options.sheet != 1) {
        form.SetSheetNumber(options.sheet);
    }
    form.SetFileActive(options.active);
    if (options.file) {
        ChooseGivenFile(form, *options.file);
    }
}

QStringList HandedArguments(const WindowOptions& options) {
    QStringList arguments;
    if (options.sheetGiven) {
        arguments << QStringLiteral("--sheet") << QString::number(options.sheet);
    }
    if (options.active) {
        arguments << QStringLiteral("--active");
    }
    if (options.file) {
        arguments << QStringLiteral("--") << QFileInfo(*options.file).absoluteFilePath();
    }
    return arguments;
}

bool TakeHandedArguments(TMainForm& form, const QStringList& arguments) {
    WindowOptions options;
    try {
        options = ParseWindowOptions(arguments);
    } catch (const WindowUsageError&) {
        return false;
    }
    // Only what a start may hand over: the window keeps its own office pipe.
    if (!options.pipe.empty()) {
        return false;
    }
    BringToFront(form);
    TakeWhenFree(QPointer<TMainForm>(&form), options);
    return true;
}

}  // namespace rivarad
