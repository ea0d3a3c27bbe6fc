#pragma once

// Processes tests start: a watchdog that ends what a test started should the test process die,
// and a program run with a home, settings and locale of the test's own.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rivarad::testing {

// The texts as the null-ended array of pointers that exec and posix_spawn take; valid while
// texts stays as it is.
std::vector<char*> Pointers(std::vector<std::string>& texts);

// A child that waits for this process to end, however it ends (a crash, a killed test), and
// then kills the process groups, in the order given. It only blocks in read(): safe after a
// fork from a process with threads. 0 when it cannot be started.
pid_t StartWatchdog(const std::vector<pid_t>& groups);

// A program started by StartTool: its process and the files of its output and errors.
struct ToolRun {
    pid_t pid = 0;
    std::filesystem::path out;
    std::filesystem::path err;
};

// How a ToolRun ended: its exit status (-1 when killed) and what it wrote.
struct ToolOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts args[0] (a path) with the rest as arguments, in cwd when one is given. It gets this
// process's environment without HOME, XDG_CONFIG_HOME, LC_ALL, LANG, DISPLAY and
// WAYLAND_DISPLAY, with RIVARAD_KEEP_OFFICE=0 (an office started is not kept after the run),
// plus env (whose variables replace those it would inherit); its standard output
// and errors go to out and err. Throws when it cannot be started.
ToolRun StartTool(std::vector<std::string> args, std::vector<std::string> env,
                  const std::filesystem::path& out, const std::filesystem::path& err,
                  const std::filesystem::path& cwd = {});
// As StartTool, but its standard output is the write end of a pipe, as in `tool | cat`: the
// read end is given in readEnd (close-on-exec), and run.out stays empty.
ToolRun StartToolIntoPipe(std::vector<std::string> args, std::vector<std::string> env, int& readEnd,
                          const std::filesystem::path& err);
// Waits for the run to end.
ToolOutcome WaitForTool(const ToolRun& run);

}  // namespace rivarad::testing
