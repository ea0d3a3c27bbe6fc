#include "office_watchdog.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "office_app.h"

namespace rivarad::office {
namespace {

namespace lang = css::lang;
using Clock = std::chrono::steady_clock;
using css::uno::Reference;

// The only thread besides the user interface's. Its lock guards what the two share: the call in
// progress (depth, start, number), the limit, the bridges and whether the limit passed.
class Watchdog {
  public:
    // Never destroyed: the thread may still wait when the process exits, and the bridges are
    // let go of by their connections, never at exit.
    static Watchdog& Instance() {
        static Watchdog* watchdog = new Watchdog;
        return *watchdog;
    }

    void Begin() {
        std::lock_guard lock(mutex_);
        if (depth_++ > 0) {
            return;
        }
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

    void SetLimit(std::chrono::seconds limit) {
        std::lock_guard lock(mutex_);
        limit_ = limit;
    }

    std::chrono::seconds Limit() {
        std::lock_guard lock(mutex_);
        return limit_;
    }

    void Add(const Reference<lang::XComponent>& bridge) {
        std::lock_guard lock(mutex_);
        bridges_.push_back(bridge);
        passed_ = false;
    }

    void Remove(const Reference<lang::XComponent>& bridge) {
        std::lock_guard lock(mutex_);
        std::erase(bridges_, bridge);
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
            auto bridges = std::move(bridges_);
            bridges_.clear();
            lock.unlock();
            // Disposing a bridge closes its connection and makes the waiting call fail.
            for (auto& bridge : bridges) {
                try {
                    bridge->dispose();
                } catch (const css::uno::Exception&) {
                }
            }
            lock.lock();
            // One disposal per call that ran too long.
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
    std::vector<Reference<lang::XComponent>> bridges_;
    bool passed_ = false;
};

}  // namespace

WatchedCall::WatchedCall() {
    Watchdog::Instance().Begin();
}

WatchedCall::~WatchedCall() {
    Watchdog::Instance().End();
}

void SetCallLimit(std::chrono::seconds limit) {
    Watchdog::Instance().SetLimit(limit);
}

std::chrono::seconds CallLimit() {
    return Watchdog::Instance().Limit();
}

void WatchBridge(const Reference<lang::XComponent>& bridge) {
    Watchdog::Instance().Add(bridge);
}

void ForgetBridge(const Reference<lang::XComponent>& bridge) {
    Watchdog::Instance().Remove(bridge);
}

bool CallLimitPassed() {
    return Watchdog::Instance().Passed();
}

}  // namespace rivarad::office
