#include "process_wait.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "office_uno.h"

namespace rivarad::office {

namespace {

using Clock = std::chrono::steady_clock;

// Reaps the process when it is a child of ours; true when it has ended either way.
bool Ended(pid_t pid) {
    return !ChildRunning(pid);
}

}  // namespace

Fd ProcessEndFd(pid_t pid) {
    if (pid <= 0) {
        errno = ESRCH;
        return Fd();
    }
    return Fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

bool WaitForProcessEnd(pid_t pid, std::chrono::milliseconds limit) {
    if (pid <= 0) {
        return true;
    }
    const auto deadline = Clock::now() + limit;
    const Fd end = ProcessEndFd(pid);
    if (!end.valid()) {
        if (errno == ESRCH) {
            return true;
        }
        // A kernel without process descriptors: looked at now and then.
        while (!Ended(pid) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Ended(pid);
    }
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{end.get(), POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(std::max<long>(0, left.count())));
        if (ready > 0) {
            Ended(pid);  // reaps a child
            return true;
        }
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            return Ended(pid);
        }
    }
}

}  // namespace rivarad::office
