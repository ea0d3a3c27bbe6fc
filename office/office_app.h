#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet.h"

namespace rivarad {

// How long one call into the office may take before the office counts as not answering.
inline constexpr int kOfficeCallLimitSeconds = 120;

// How the office application is reached.
struct OfficeOptions {
    // The office listens on uno:pipe,name=<pipeName>.
    std::string pipeName = "rivarad";
    // The profile of an office started here, as a file URL; empty: the user's own profile.
    std::string userInstallation;
    // The office's start program; empty: the office's own soffice, else soffice on the path.
    std::string sofficePath;
    // How long a started office may take to answer on the pipe.
    int startTimeoutSeconds = 60;
    // How long one call into the office may take; past it the connection is dropped.
    int callLimitSeconds = kOfficeCallLimitSeconds;
    // How text files (.csv, .txt) are read when they are no UTF-8: the locale's ANSI code page;
    // and the field separator when their first lines leave it in doubt: the locale's list
    // separator (";" where the decimal separator is a comma).
    int ansiCodePage = 1252;
    char listSeparator = ',';
};

// The spreadsheet application on LibreOffice Calc: attaches to an office listening on the pipe,
// else starts one (headless when there is no display or the office has no window toolkit).
std::unique_ptr<SpreadsheetApp> CreateOfficeApp(const OfficeOptions& options = {});

// The workbook and sheet that a print of the active workbook would take in the office on the
// options' pipe, asked without ever starting an office and with every call bounded by
// limitSeconds: nothing when no office answers there, an empty title when it has no workbook.
std::optional<ActiveBookName> ActiveWorkbookName(const OfficeOptions& options,
                                                 int limitSeconds = 2);

// Ends the offices with windows that this process started itself, where they hold nothing but
// the unmodified copies of files this process printed; an office holding anything else (a
// workbook the user opened, a copy the user changed) is left running. Call when the window
// closes.
void EndOfficeStartedWithWindows();

// The pids of the offices with windows that this process started and has not ended.
std::vector<pid_t> OfficesStartedWithWindows();

// Ends this process's use of the offices it reached. An office that a Rivarad process started
// headless (nobody can see or close it) is ended by the last process that uses it, never while
// another one does. An office with windows, or one the user started, is left alone. Call at
// exit.
void EndOfficeStartedHeadless();

}  // namespace rivarad
