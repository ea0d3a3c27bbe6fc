/*
 * Runs short-lived servers for window tests: an X server with a window manager, and a session bus
 * with an accessibility launcher. Both classes take the same path: Start spawns the server with
 * the write end of a pipe, ReadLine takes the display number or bus address from it, setenv
 * publishes that to this process and its later children, and a second program is started and
 * polled until it is ready. Stop ends the programs in reverse order, and the saved variables are
 * put back. The environment is shared by the whole process, so the order of construction and
 * destruction matters.
 */
#include "private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"

extern char** environ;

namespace rivarad::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Looks for an executable without running it. An unset PATH counts as empty, and empty entries,
// which a shell would take as the current directory, are skipped.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Starts a program in a process group of its own, its output to /dev/null; descriptors opened
// without close-on-exec are inherited.
pid_t Start(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose id is its own pid. Stop relies on
    // this when it signals -pid to reach the child and its descendants together.
    posix_spawnattr_setpgroup(&attributes, 0);
    auto argv = Pointers(args);
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself, so the message is built from result and not
    // from errno.
    if (result != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(result));
    }
    return pid;
}

// Ends a child started by Start and reaps it: SIGTERM to its group, up to 100 polls 50 ms apart
// (about 5 s), then SIGKILL. The pid is set to 0 at the end, so a second call does nothing and
// cannot signal a process that has since been given the same number.
void Stop(pid_t& pid) {
    if (pid <= 0) {
        return;
    }
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    // Once the loop has reaped the child, this call returns -1 and not 0, so the SIGKILL is sent
    // only to a child that is still running.
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = 0;
}

// The first line a server writes to a descriptor once it accepts clients (Xvfb's display
// number, dbus-daemon's address).
std::string ReadLine(int fd, std::chrono::seconds timeout, const std::string& failure) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop check the deadline again even when the server
        // stays silent.
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char byte;
        // One byte at a time, so nothing after the newline is taken from the pipe. End of file
        // means the server closed its end or died, and leads to the failure at once. For that the
        // caller must have closed its own copy of the write end.
        const ssize_t got = read(fd, &byte, 1);
        if (got <= 0) {
            break;
        }
        if (byte == '\n') {
            return number;
        }
        number += byte;
    }
    throw std::runtime_error(failure);
}

// A variable of this process's environment as it is: its value, or none when it is unset.
std::pair<std::string, std::optional<std::string>> Saved(const char* name) {
    const char* value = std::getenv(name);
    return {name, value != nullptr ? std::optional<std::string>(value) : std::nullopt};
}

// A variable that was unset is removed again and not set to an empty text, since programs can tell
// the two apart.
void Restore(const std::pair<std::string, std::optional<std::string>>& saved) {
    if (saved.second) {
        setenv(saved.first.c_str(), saved.second->c_str(), 1);
    } else {
        unsetenv(saved.first.c_str());
    }
}

}  // namespace

// A failed pipe or spawn is not thrown but returned as the default result, with status -1 and no
// output. There is no time limit: the call lasts until the program's output is closed and the
// program has ended.
RunResult RunProgram(const std::vector<std::string>& args) {
    RunResult result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> copy = args;
    auto argv = Pointers(copy);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the reading starts, or read would never
    // see the end of the output.
    close(out[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got;
        // The output is drained before waitpid, because a program that fills the pipe would block
        // and never exit.
        while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
            result.out.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    return result;
}

bool PrivateDisplay::Available() {
    return OnPath("Xvfb");
}

PrivateDisplay::PrivateDisplay() {
    if (const char* previous = std::getenv("DISPLAY")) {
        previous_ = previous;
        hadPrevious_ = true;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("cannot make a pipe for Xvfb");
    }
    // Only the read end is closed on exec. The write end has to stay inheritable, as Xvfb is given
    // its number with -displayfd.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    try {
        server_ = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                         "-screen", "0", "1280x1024x24"});
        // With this copy closed, an Xvfb that dies early shows up in ReadLine as end of file and
        // not as a 30 s wait.
        close(fds[1]);
        name_ = ":" + ReadLine(fds[0], 30s, "Xvfb gave no display number");
    } catch (...) {
        close(fds[0]);
        Stop(server_);
        throw;
    }
    close(fds[0]);
    setenv("DISPLAY", name_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    windowManager_ = Start({"openbox", "--sm-disable"});
    // The window manager is up once it has set its check window on the root window; on a
    // machine busy with other tests that may take a while.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string failure = "openbox did not start on " + name_ + " within 60 s";
    while (std::chrono::steady_clock::now() < deadline) {
        const RunResult check = RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        if (check.status == 0 && check.out.find("window id") != std::string::npos) {
            watchdog_ = StartWatchdog({windowManager_, server_});
            return;
        }
        int status = 0;
        if (waitpid(windowManager_, &status, WNOHANG) == windowManager_) {
            failure = "openbox ended on " + name_ + " with status " + std::to_string(status);
            // waitpid has already reaped the process, so its pid is cleared to keep the Stop below
            // from signalling it.
            windowManager_ = 0;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    Stop(windowManager_);
    Stop(server_);
    throw std::runtime_error(failure);
}

PrivateDisplay::~PrivateDisplay() {
    // The window manager is a client of the server and goes first. The watchdog is ended last, so
    // it still covers both should this process die during the shutdown.
    Stop(windowManager_);
    Stop(server_);
    if (watchdog_ > 0) {
        kill(watchdog_, SIGKILL);
        waitpid(watchdog_, nullptr, 0);
    }
    if (hadPrevious_) {
        setenv("DISPLAY", previous_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

// Asks xdotool for the ids of visible windows, then for each name in turn. The pattern "." needs
// at least one character, so windows without a name are left out.
std::vector<std::string> PrivateDisplay::VisibleWindowTitles() const {
    std::vector<std::string> titles;
    const RunResult ids = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "."});
    std::stringstream lines(ids.out);
    std::string id;
    while (std::getline(lines, id)) {
        RunResult title = RunProgram({"xdotool", "getwindowname", id});
        // A window may close between the two calls; its lookup then fails and it is skipped.
        if (title.status == 0) {
            while (!title.out.empty() && title.out.back() == '\n') {
                title.out.pop_back();
            }
            titles.push_back(title.out);
        }
    }
    return titles;
}

// Polls the titles every 200 ms for a case-sensitive part of the text. With a timeout of zero it
// returns false without looking.
bool PrivateDisplay::WaitForWindow(const std::string& text, std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& title : VisibleWindowTitles()) {
            if (title.find(text) != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

bool PrivateDisplay::Screenshot(const fs::path& file) const {
    std::error_code error;
    // An error here is not checked: without the directory import cannot write the file, and its
    // status gives the false.
    fs::create_directories(file.parent_path(), error);
    return RunProgram({"import", "-display", name_, "-window", "root", file.string()}).status == 0;
}

}  // namespace rivarad::testing

namespace rivarad::testing {

bool PrivateAccessibilityBus::Available(const std::string& launcher) {
    return OnPath("dbus-daemon") && OnPath("dbus-send") && !launcher.empty() &&
           access(launcher.c_str(), X_OK) == 0;
}

PrivateAccessibilityBus::PrivateAccessibilityBus(const std::string& launcher) {
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "rivarad-a11y-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a directory for the session bus");
    }
    runtime_ = pattern;
    // Saved before the first change, so that Stop can restore both variables from whatever point
    // the start fails.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
        previous_.push_back(Saved(name));
    }
    int fds[2];
    if (pipe(fds) != 0) {
        fs::remove_all(runtime_);
        throw std::runtime_error("cannot make a pipe for dbus-daemon");
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    try {
        bus_ = Start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                      "--address=unix:path=" + (runtime_ / "bus").string(),
                      "--print-address=" + std::to_string(fds[1])});
        close(fds[1]);
        fds[1] = -1;
        const std::string address = ReadLine(fds[0], 30s, "dbus-daemon gave no address");
        close(fds[0]);
        // Both variables must be set before the launcher starts, since it inherits them; dbus-send
        // --session below finds the bus the same way.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        launcher_ = Start({launcher, "--launch-immediately"});
        watchdog_ = StartWatchdog({launcher_, bus_});
        // The launcher is up once it owns its name; asking the bus does not start another one.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const RunResult owned =
                RunProgram({"dbus-send", "--session", "--print-reply",
                            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"});
            if (owned.status == 0 && owned.out.find("boolean true") != std::string::npos) {
                return;
            }
            if (waitpid(launcher_, nullptr, WNOHANG) == launcher_) {
                launcher_ = 0;
                throw std::runtime_error(launcher + " ended at its start");
            }
            std::this_thread::sleep_for(50ms);
        }
        throw std::runtime_error(launcher + " did not take its name on the bus within 60 s");
    } catch (...) {
        if (fds[1] >= 0) {
            close(fds[1]);
            close(fds[0]);
        }
        // A constructor that throws gets no destructor call, so the processes, variables and
        // directory are cleared up here.
        Stop();
        throw;
    }
}

PrivateAccessibilityBus::~PrivateAccessibilityBus() {
    Stop();
}

void PrivateAccessibilityBus::Stop() {
    // The qualified name is needed because the member Stop hides the function of the same name.
    // The launcher is ended before the bus it is connected to.
    rivarad::testing::Stop(launcher_);
    rivarad::testing::Stop(bus_);
    if (watchdog_ > 0) {
        kill(watchdog_, SIGKILL);
        waitpid(watchdog_, nullptr, 0);
        watchdog_ = 0;
    }
    for (const auto& saved : previous_) {
        Restore(saved);
    }
    previous_.clear();
    // The error code form does not throw on a failed removal, which matters because the destructor
    // comes through here.
    std::error_code ignored;
    fs::remove_all(runtime_, ignored);
}

}  // namespace rivarad::testing
