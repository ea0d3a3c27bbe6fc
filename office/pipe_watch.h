#pragma once

// Waiting for an office that is starting to answer on its pipe, without trying again and again:
// the wait wakes when the office's socket appears in its folder or the office ends.

#include <sys/types.h>

#include <chrono>
#include <string>

#include "file_descriptor.h"

namespace rivarad::office {

class OfficePipeWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // Made before the first try to connect, so that a socket made after it is seen.
    OfficePipeWatch(const std::string& pipeName, pid_t office);

    // Waits until the office's socket is made, the office ends (while officeRunning), or until.
    // While the socket is there but does not answer yet, the waits are short and grow.
    void Wait(Clock::time_point until, bool officeRunning);

  private:
    bool SocketAmongTheNews();

    std::string folder_;
    std::string socketName_;
    Fd changes_;    // inotify on the socket's folder
    Fd officeEnd_;  // readable once the office ends
    std::chrono::milliseconds retry_{2};
};

}  // namespace rivarad::office
