#include "office_watchdog.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "office_app.h"

namespace rivarad::office {
namespace {

using Clock = std::chrono::steady_clock;

// Disposing a bridge waits for its reader thread, which waits on the pipe of an office that
// does not answer; shutting the pipe's socket down ends that read at once, and the bridge then
// fails every call waiting on it. The office's pipes are the sockets whose peer is an office
// pipe ("OSL_PIPE_...").
void ShutDownOfficePipes() {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) {
        return;
    }
    while (dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == dirfd(fds)) {
            continue;
        }
        sockaddr_un peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
            peer.sun_family == AF_UNIX && std::strstr(peer.sun_path, "OSL_PIPE_") != nullptr) {
            shutdown(fd, SHUT_RDWR);
        }
    }
    closedir(fds);
}

// The only thread besides the user interface's. Its lock guards what the two share: the call in
// progress (depth, start, number), the limit and whether the limit passed.
class Watchdog {
  public:
    // Never destroyed: its thread may still wait when the process exits.
    static Watchdog& Instance() {
        static Watchdog* watchdog = new Watchdog;
        return *watchdog;
    }

    void Begin() {
        std::lock_guard lock(mutex_);
        if (depth_++ > 0) {
            return;
        }
        // Whether the limit passed is told of the call in progress: a call after one that ran
        // past it (on a new connection, or a broken one that fails at once) is no hang.
        passed_ = false;
        started_ = Clock::now();
        ++call_;
        if (!threadStarted_) {
            std::thread([this] { Watch(); }).detach();
            threadStarted_ = true;
        }
        if (idle_) {
            changed_.notify_all();
        }
    }

    void End() {
        std::lock_guard lock(mutex_);
        --depth_;
    }

    // The office reported progress of the call in progress: its limit starts again from now.
    void Progress() {
        std::lock_guard lock(mutex_);
        if (depth_ > 0 && !passed_) {
            started_ = Clock::now();
        }
    }

    void SetLimit(std::chrono::seconds limit) {
        {
            std::lock_guard lock(mutex_);
            limit_ = limit;
        }
        // The thread may wait for the deadline of a longer limit.
        changed_.notify_all();
    }

    std::chrono::seconds Limit() {
        std::lock_guard lock(mutex_);
        return limit_;
    }

    void Reset() {
        std::lock_guard lock(mutex_);
        passed_ = false;
    }

    bool Passed() {
        std::lock_guard lock(mutex_);
        return passed_;
    }

  private:
    void Watch() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (depth_ == 0) {
                idle_ = true;
                changed_.wait(lock);
                idle_ = false;
                continue;
            }
            const auto deadline = started_ + limit_;
            const auto call = call_;
            if (Clock::now() < deadline) {
                changed_.wait_until(lock, deadline);
                continue;
            }
            if (call != call_ || depth_ == 0) {
                continue;
            }
            passed_ = true;
            ShutDownOfficePipes();
            // One shutdown per call that ran too long; the call fails soon after it.
            while (depth_ > 0 && call == call_) {
                changed_.wait_for(lock, std::chrono::milliseconds(50));
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool threadStarted_ = false;
    bool idle_ = false;
    int depth_ = 0;
    unsigned long call_ = 0;
    Clock::time_point started_;
    std::chrono::seconds limit_{kOfficeCallLimitSeconds};
    bool passed_ = false;
};

}  // namespace

WatchedCall::WatchedCall() {
    Watchdog::Instance().Begin();
}

WatchedCall::~WatchedCall() {
    Watchdog::Instance().End();
}

void CallProgressed() {
    Watchdog::Instance().Progress();
}

void SetCallLimit(std::chrono::seconds limit) {
    Watchdog::Instance().SetLimit(limit);
}

std::chrono::seconds CallLimit() {
    return Watchdog::Instance().Limit();
}

void NewConnection() {
    Watchdog::Instance().Reset();
}

bool CallLimitPassed() {
    return Watchdog::Instance().Passed();
}

}  // namespace rivarad::office
