#pragma once

// Who uses an office on a pipe. Every process that uses it holds a shared flock on a lock file
// beside the office's profile for as long as it lives; the file also records the office that a
// process started headless. At the end, the process that gets the lock exclusively without
// waiting is the last user and ends that office. A lock dies with its process, so a killed
// process leaves no stale user; an office it started is ended by the next last user.
// A second lock file serializes starting an office and ending it, so that no process connects
// to an office that is being ended, and two processes do not start two offices.

#include <sys/types.h>

#include <string>

#include "file_descriptor.h"
#include "office_app.h"

namespace rivarad::office {

// Held while a process connects to the office on the options' pipe or starts one; from its
// construction on, the process is one of the office's users until EndUses.
class OfficeStart {
  public:
    explicit OfficeStart(const OfficeOptions& options);
    ~OfficeStart();
    OfficeStart(const OfficeStart&) = delete;
    OfficeStart& operator=(const OfficeStart&) = delete;

    // Records the office just started headless on the pipe, for its last user to end.
    void RecordStartedHeadless(pid_t pid);
    // The office recorded as started headless on the pipe (by whichever process) while it
    // still runs there, else 0.
    pid_t RecordedHeadless() const;
    // Drops the record of that office (it was ended).
    void ForgetRecorded(pid_t pid);

  private:
    std::string pipeName_;
    Fd startFd_;  // and with it the lock
};

// Held while a process has the office load a workbook: loads into one office from several
// processes at once go one after the other. Waited for as long as one call into the office may
// take at most; past that the load goes on without it.
class OfficeLoad {
  public:
    explicit OfficeLoad(const OfficeOptions& options);
    ~OfficeLoad();
    OfficeLoad(const OfficeLoad&) = delete;
    OfficeLoad& operator=(const OfficeLoad&) = delete;

  private:
    Fd fd_;
};

// Ends this process's use of every office: where it is the last user, the office recorded as
// started headless (by whichever process) is ended.
void EndUses();

// The lock file of the office on the pipe with the given profile (a file URL, empty for the
// user's own profile).
std::string UseLockPath(const std::string& userInstallation, const std::string& pipeName);

}  // namespace rivarad::office
