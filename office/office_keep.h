#pragma once

// A headless office that Rivarad started, kept for a while after its last print, so that a
// script's next print finds it running instead of paying its start again.
//
// The last process that uses such an office (see office_lock.h) does not end it: it writes
// the time until which the office is kept into a file beside the use lock and, unless one is
// running, starts a keeper process. The keeper holds a lock on that file for as long as it
// lives, sleeps until that time (read anew whenever the file changes) and then ends the office
// the way its last user would have: only when no process uses it, under the start lock. It
// ends the office sooner when the user's login ends (the folder XDG_RUNTIME_DIR goes away, or
// without one, the session leader of the print ends), when it is told to end (SIGTERM, SIGHUP,
// SIGINT) and when the office is asked to end at once (EndKeptOffice). It ends by itself when
// the office ends. A print that meets a running keeper's office uses it as any running office.

#include <string>
#include <vector>

#include "office_app.h"

namespace rivarad {

// How long a headless office that rivarad-print started stays after its last print.
inline constexpr int kDefaultKeepOfficeSeconds = 120;
// The longest keep time taken: a day.
inline constexpr int kLongestKeepOfficeSeconds = 86400;

// How the office this process used is left at its end.
struct OfficeKeeping {
    // 0: the last user ends a headless office at once.
    int seconds = 0;
    // The program and first arguments of the keeper process, which runs RunOfficeKeeper with
    // the arguments that follow them.
    std::vector<std::string> keeperCommand;
};

// EndOfficeStartedHeadless, but where this process is the last user of a headless office
// that a Rivarad process started, the office is kept for keeping.seconds (when the user's login
// can be watched; else it is ended at once).
void EndOfficeStartedHeadless(const OfficeKeeping& keeping);

// What EndKeptOffice did.
enum class KeptOfficeEnd {
    Ended,        // the office was ended
    None,         // no office that Rivarad started headless runs on the pipe
    AfterPrints,  // it is printing for other processes: the last of them ends it
};

// Ends the headless office that a Rivarad process started on the options' pipe, at once when
// no process uses it, else as soon as the last one is done; never one the user started.
KeptOfficeEnd EndKeptOffice(const OfficeOptions& options);

// The keeper process's body, with the arguments that EndOfficeStartedHeadless gave it after
// the keeper command; its exit status.
int RunOfficeKeeper(const std::vector<std::string>& arguments);

}  // namespace rivarad
