#include "pipe_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "process_wait.h"

namespace rivarad::office {

namespace {

// Without news of the folder a wait still ends this soon: a socket made somewhere the watch
// does not see is found all the same.
constexpr std::chrono::milliseconds kLongestWait{500};
constexpr std::chrono::milliseconds kLongestRetry{50};

// The folder of the office's pipe sockets, as the office picks it.
std::string PipeFolder() {
    return access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
}

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

}  // namespace

OfficePipeWatch::OfficePipeWatch(const std::string& pipeName, pid_t office)
    : folder_(PipeFolder()),
      socketName_("OSL_PIPE_" + std::to_string(getuid()) + "_" + pipeName),
      changes_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      officeEnd_(ProcessEndFd(office)) {
    if (changes_.valid() &&
        inotify_add_watch(changes_.get(), folder_.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        changes_ = Fd();
    }
}

void OfficePipeWatch::Wait(Clock::time_point until, bool officeRunning) {
    const auto now = Clock::now();
    if (now >= until) {
        return;
    }
    std::chrono::milliseconds wait = kLongestWait;
    if (!changes_.valid() || Exists(folder_ + "/" + socketName_)) {
        // Made but not answering yet (or a socket an ended office left): a short while.
        wait = retry_;
        retry_ = std::min(retry_ * 2, kLongestRetry);
    }
    const auto end = std::min(until, now + wait);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            return;
        }
        pollfd fds[2] = {{changes_.get(), POLLIN, 0},
                         {officeRunning ? officeEnd_.get() : -1, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0 || (fds[1].revents & POLLIN)) {
            return;
        }
        if (SocketAmongTheNews()) {
            return;
        }
    }
}

// Reads what happened in the folder (other programs' files too); true when the office's
// socket was made.
bool OfficePipeWatch::SocketAmongTheNews() {
    bool made = false;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(changes_.get(), buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            made = made || (event->len > 0 && socketName_ == event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return made;
}

}  // namespace rivarad::office
