/*
 * Starts programs for tests in a filtered environment, collects how they end, and can leave a
 * child behind that kills process groups once the test process is gone. Both start functions merge
 * the caller's variables into the inherited ones, turn the strings into pointer arrays and call
 * posix_spawn. The ToolRun they return goes to WaitForTool, which waits for the process before it
 * reads its files.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "test_files.h"

extern char** environ;

namespace rivarad::testing {

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

pid_t StartWatchdog(const std::vector<pid_t>& groups) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return 0;
    }
    const pid_t watchdog = fork();
    if (watchdog == 0) {
        // If the child kept this copy, it would hold its own pipe open and read() would not report
        // the end.
        close(fds[1]);
        char byte;
        // With no byte written, read() returns 0 when the last write end closes, as the kernel
        // does when the test process ends. An interrupting signal only restarts the wait.
        while (read(fds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        for (pid_t group : groups) {
            kill(-group, SIGKILL);
        }
        // _exit skips the exit handlers and buffered output that fork copied from the test
        // process.
        _exit(0);
    }
    close(fds[0]);
    // The write end stays open, unused, for as long as this process lives.
    return watchdog > 0 ? watchdog : 0;
}

namespace {

std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// This process's environment without what a test gives the program of its own, and without
// the variables of own (which replace them). An office that rivarad-print starts ends with
// its last print (RIVARAD_KEEP_OFFICE=0) unless own keeps it: the tests' offices are not left
// to run for minutes, and the tests of the kept office say so.
std::vector<std::string> InheritedEnvironment(const std::vector<std::string>& own) {
    std::vector<std::string> env;
    if (std::none_of(own.begin(), own.end(), [](const std::string& mine) {
            return NameOf(mine) == "RIVARAD_KEEP_OFFICE";
        })) {
        env.push_back("RIVARAD_KEEP_OFFICE=0");
    }
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = NameOf(entry);
        const bool replaced = std::any_of(
            own.begin(), own.end(), [&](const std::string& mine) { return NameOf(mine) == name; });
        // These names are dropped even when own lacks them, so HOME or DISPLAY reaches the program
        // only through own.
        if (!replaced && name != "HOME" && name != "RIVARAD_KEEP_OFFICE" &&
            name != "XDG_CONFIG_HOME" && name != "LC_ALL" && name != "LANG" && name != "DISPLAY" &&
            name != "WAYLAND_DISPLAY") {
            env.push_back(entry);
        }
    }
    return env;
}

}  // namespace

ToolRun StartTool(std::vector<std::string> args, std::vector<std::string> env,
                  const std::filesystem::path& out, const std::filesystem::path& err,
                  const std::filesystem::path& cwd) {
    std::vector<std::string> all = InheritedEnvironment(env);
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> argv = Pointers(args);
    // Taken once all is complete: a later insert could move the strings and leave the pointers
    // dangling.
    std::vector<char*> envp = Pointers(all);
    ToolRun run{0, out, err};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty()) {
        // File actions run in the order added, so relative out and err are opened from the
        // caller's directory, before this change.
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    const int spawned = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));
    }
    return run;
}

ToolRun StartToolIntoPipe(std::vector<std::string> args, std::vector<std::string> env, int& readEnd,
                          const std::filesystem::path& err) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    std::vector<std::string> all = InheritedEnvironment(env);
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(all);
    ToolRun run{0, {}, err};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 lacks the close-on-exec flag, so descriptor 1 survives into the
    // program while the original ends close.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Without this close the reader would not see the end of the output after the program exits.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));
    }
    readEnd = fds[0];
    return run;
}

// For a run into a pipe, drain readEnd first: a program blocked on a full pipe does not end, and
// this wait has no time limit.
ToolOutcome WaitForTool(const ToolRun& run) {
    ToolOutcome outcome;
    int status = 0;
    // waitpid with pid 0 would take another child, hence the check. Exit code 3 gives 3; death by
    // a signal leaves the default -1.
    if (run.pid > 0 && waitpid(run.pid, &status, 0) == run.pid && WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    }
    outcome.out = run.out.empty() ? std::string() : ReadAll(run.out);
    outcome.err = ReadAll(run.err);
    return outcome;
}

}  // namespace rivarad::testing
