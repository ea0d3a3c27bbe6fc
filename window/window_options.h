#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <QStringList>

#include "command_line.h"

namespace rivarad {

class TMainForm;

// The window's command line: rivarad [--sheet N] [--active] [FILE]. The desktop entry passes
// a workbook chosen in the file manager; the Calc menu entry passes --active.
struct WindowOptions {
    int sheet = 1;
    bool sheetGiven = false;
    bool active = false;
    std::optional<QString> file;
    // The office's pipe; empty: the usual one.
    std::string pipe;
};

// A wrong command line of the window, with the message in the user's language.
using WindowUsageError = CommandLineError;

extern const char* const kWindowUsage;
extern const char* const kWindowHelp;

// The usage line and the help text, in the user's language (translations installed).
QString WindowUsage();
QString WindowHelp();

// Whether the arguments (without the program name) ask for the help text or the version;
// checked before the application object exists, so that neither needs a display.
bool AsksForHelp(int argc, char* argv[]);
bool AsksForVersion(int argc, char* argv[]);

// The options of the arguments left after Qt took its own (without the program name).
WindowOptions ParseWindowOptions(const QStringList& arguments);

// Puts the options into the shown window: the sheet number's profile, the tick, and the file
// chosen in the file choice (its directory current, its name in the file name edit). A missing
// file is reported in the error box once the window is up; its name stands in the edit when its
// directory exists.
void ApplyWindowOptions(TMainForm& form, const WindowOptions& options);

// The options as a later start hands them to the window already open: the file made absolute
// in the start's own directory, the pipe left out (the window serves one pipe only).
QStringList HandedArguments(const WindowOptions& options);

// A later start's arguments, checked as a command line is: the window comes to the front and,
// once no dialog or print holds it, takes the sheet number, the tick and the file that were
// given (a file unticks "Файл уже открыт и активен"); false when they are no command line.
bool TakeHandedArguments(TMainForm& form, const QStringList& arguments);

// Writes what the window shows at start (sheet number, tick, directory, file name) as
// name=value lines into the file named by RIVARAD_STATE_FILE, if set: how a test or a script
// started through the office menu sees what the window opened with. Written again whenever
// the window has taken a later start's arguments.
void WriteStateIfAsked(const TMainForm& form);

}  // namespace rivarad
