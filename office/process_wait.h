#pragma once

// Waiting for a process to end without looking again and again: a process descriptor (pidfd)
// becomes readable when the process ends, whether it is a child of ours or not.

#include <sys/types.h>

#include <chrono>

#include "file_descriptor.h"

namespace rivarad::office {

// A descriptor that becomes readable when the process ends; invalid when the process is gone
// (or the kernel gives none, then errno is not ESRCH).
Fd ProcessEndFd(pid_t pid);

// Waits until the process has ended or the time has passed; a child of this process is reaped.
// True when it has ended.
bool WaitForProcessEnd(pid_t pid, std::chrono::milliseconds limit);

}  // namespace rivarad::office
