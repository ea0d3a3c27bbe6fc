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
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"

extern char** environ;

namespace rivarad::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    posix_spawnattr_setpgroup(&attributes, 0);
    auto argv = Pointers(args);
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(result));
    }
    return pid;
}

void Stop(pid_t& pid) {
    if (pid <= 0) {
        return;
    }
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = 0;
}

// The display number Xvfb writes to its -displayfd descriptor once it accepts clients.
std::string ReadDisplayNumber(int fd, std::chrono::seconds timeout) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char byte;
        const ssize_t got = read(fd, &byte, 1);
        if (got <= 0) {
            break;
        }
        if (byte == '\n') {
            return number;
        }
        number += byte;
    }
    throw std::runtime_error("Xvfb gave no display number");
}

}  // namespace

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
    close(out[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got;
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
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    try {
        server_ = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                         "-screen", "0", "1280x1024x24"});
        close(fds[1]);
        name_ = ":" + ReadDisplayNumber(fds[0], 30s);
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

std::vector<std::string> PrivateDisplay::VisibleWindowTitles() const {
    std::vector<std::string> titles;
    const RunResult ids = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "."});
    std::stringstream lines(ids.out);
    std::string id;
    while (std::getline(lines, id)) {
        RunResult title = RunProgram({"xdotool", "getwindowname", id});
        if (title.status == 0) {
            while (!title.out.empty() && title.out.back() == '\n') {
                title.out.pop_back();
            }
            titles.push_back(title.out);
        }
    }
    return titles;
}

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
    fs::create_directories(file.parent_path(), error);
    return RunProgram({"import", "-display", name_, "-window", "root", file.string()}).status == 0;
}

}  // namespace rivarad::testing
