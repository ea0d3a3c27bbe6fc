#pragma once

// The application's start and end around its jobs: one instance per state directory, jobs that
// a restart interrupted brought back in their order, and an end within seconds of SIGTERM.

#include <pappl/pappl.h>

#include <string>
#include <utility>
#include <vector>

namespace rivarad::printer_app {

// Locks the state directory for this process for as long as it runs (DIR/NAME.lock, holding
// its process id). Throws a message naming the process that holds it already.
void LockStateDirectory(const std::string& directory, const std::string& name);

// The jobs of a state file (as PAPPL writes it) that were waiting or printing when the
// application ended, as (printer id, job id), rewritten as held, so that PAPPL neither picks
// the newest first nor keeps one "processing" that nothing prints. A file that does not exist
// is left alone.
std::vector<std::pair<int, int>> HoldInterruptedJobs(const std::string& stateFile);

// From the first second of the main loop on, SIGTERM and SIGINT end the application within a
// few seconds: no further job starts, the one printing gets three seconds, the state is saved
// (an interrupted job prints again from its start on the next run), the command line's
// socket is removed, and the process exits.
void EndPromptlyOnSignal(pappl_system_t* system, const std::string& stateFile,
                         const std::string& socketPath);

}  // namespace rivarad::printer_app
