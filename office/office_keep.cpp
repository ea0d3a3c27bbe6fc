#include "office_keep.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

#include "office_lock.h"
#include "office_uno.h"
#include "process_wait.h"

namespace rivarad {

namespace {

using office::KeeperStep;
using office::KeepState;

// The keep file, locked for the keeper by the process that started it.
constexpr int kKeepFd = 3;
// How soon a look that could not be taken (the start lock held too long) is taken again.
constexpr int kLookAgainMilliseconds = 1000;

// What the keeper watches besides its time: the office, the user's login, its own end.
struct Watches {
    Fd officeEnd;
    Fd signals;
    Fd changes;    // inotify: the keep file, and the folder XDG_RUNTIME_DIR
    Fd leaderEnd;  // the session leader's end, where there is no XDG_RUNTIME_DIR
    int runtimeWatch = -1;
    bool loginEnded = false;
    bool told = false;  // SIGTERM, SIGHUP or SIGINT
};

Watches Watch(const std::string& usePath, pid_t office, pid_t leader) {
    Watches w;
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        sigaddset(&ending, signal);
    }
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    w.signals = Fd(signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
    w.officeEnd = office::ProcessEndFd(office);
    w.changes = Fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    inotify_add_watch(w.changes.get(), office::KeepPath(usePath).c_str(),
                      IN_MODIFY | IN_CLOSE_WRITE);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        w.runtimeWatch = inotify_add_watch(w.changes.get(), runtime,
                                           IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_ONLYDIR);
        w.loginEnded = w.runtimeWatch < 0;
    } else {
        w.leaderEnd = office::ProcessEndFd(leader);
        w.loginEnded = !w.leaderEnd.valid();
    }
    return w;
}

// Reads the news of the keep file and the runtime folder.
void ReadChanges(Watches& w) {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(w.changes.get(), buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->wd == w.runtimeWatch &&
                (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
                w.loginEnded = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// Milliseconds until the keep time is up; a short while when the file names no time.
int MillisecondsLeft(const KeepState& state) {
    if (state.kind != KeepState::Kind::Until) {
        return kLookAgainMilliseconds;
    }
    const std::int64_t left = (state.until - office::BootTimeNanoseconds()) / 1000000 + 1;
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

}  // namespace

KeptOfficeEnd EndKeptOffice(const OfficeOptions& options) {
    return office::EndKeptOfficeNow(options);
}

int RunOfficeKeeper(const std::vector<std::string>& arguments) {
    if (arguments.size() != 4) {
        return 2;
    }
    const std::string& pipeName = arguments[0];
    const std::string& usePath = arguments[1];
    const pid_t officePid = static_cast<pid_t>(std::atol(arguments[2].c_str()));
    const pid_t leader = static_cast<pid_t>(std::atol(arguments[3].c_str()));
    const Fd keep(kKeepFd);
    Watches w = Watch(usePath, officePid, leader);
    if (!w.officeEnd.valid()) {
        return 0;  // the office is gone already
    }
    for (;;) {
        const KeepState state = office::ReadKeepState(keep.get());
        const bool now = w.loginEnded || w.told;
        int wait = MillisecondsLeft(state);
        if (now || wait == 0 || state.kind != KeepState::Kind::Until) {
            try {
                if (office::EndKeptOfficeIfDue(usePath, pipeName, officePid, now) !=
                    KeeperStep::KeepOn) {
                    // Ended, gone, or in use: then the end of its last user keeps or ends it.
                    return 0;
                }
                wait = MillisecondsLeft(office::ReadKeepState(keep.get()));
            } catch (const std::exception&) {
                wait = kLookAgainMilliseconds;
            }
        }
        pollfd fds[4] = {{w.officeEnd.get(), POLLIN, 0},
                         {w.signals.get(), POLLIN, 0},
                         {w.changes.get(), POLLIN, 0},
                         {w.leaderEnd.get(), POLLIN, 0}};
        if (poll(fds, 4, std::max(wait, 1)) <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            return 0;  // the office ended
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            while (read(w.signals.get(), &info, sizeof info) > 0) {
            }
            w.told = true;
        }
        if (fds[2].revents & POLLIN) {
            ReadChanges(w);
        }
        if (fds[3].revents & (POLLIN | POLLHUP)) {
            w.loginEnded = true;
            w.leaderEnd = Fd();
        }
    }
}

}  // namespace rivarad
