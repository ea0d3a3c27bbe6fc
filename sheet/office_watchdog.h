#pragma once

// Bounds every call into the office: a call that has not returned within the limit makes the
// watchdog dispose the bridges to the office, so that the waiting call fails instead of
// waiting for ever on an office that stopped answering.

#include <com/sun/star/lang/XComponent.hpp>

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

// How long one call may take; the office options set it at every connect.
void SetCallLimit(std::chrono::seconds limit);
std::chrono::seconds CallLimit();

// The bridges the watchdog disposes when a call runs past the limit.
void WatchBridge(const css::uno::Reference<css::lang::XComponent>& bridge);
void ForgetBridge(const css::uno::Reference<css::lang::XComponent>& bridge);

// True once a call ran past the limit, until the next bridge is watched.
bool CallLimitPassed();

}  // namespace rivarad::office
