#pragma once

// Bounds every call into the office: a call that has not returned within the limit makes the
// watchdog shut the pipes to the office down, so that the waiting call fails instead of
// waiting for ever on an office that stopped answering.

#include <chrono>

namespace rivarad::office {

// Marks one call into the office for as long as it lives; calls inside it are part of it.
class WatchedCall {
  public:
    WatchedCall();
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;
};

// The office reported progress of the call in progress (a load's status indicator): the call
// gets the whole limit again from now, so that a slow office is never taken for a hung one. An
// office that reports nothing (stopped, or stuck) still fails at the limit.
void CallProgressed();

// How long one call may take without progress; the office options set it at every connect.
void SetCallLimit(std::chrono::seconds limit);
std::chrono::seconds CallLimit();

// True once the call in progress (or the last one) ran past the limit, until the next call or
// NewConnection.
bool CallLimitPassed();
void NewConnection();

}  // namespace rivarad::office
