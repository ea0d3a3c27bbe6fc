#pragma once

// Who uses an office on a pipe. Every process that uses it holds a shared flock on a lock file
// beside the office's profile for as long as it lives; the file also records the office that a
// process started headless. At the end, the process that gets the lock exclusively without
// waiting is the last user and ends that office. A lock dies with its process, so a killed
// process leaves no stale user; an office it started is ended by the next last user.
// A second lock file serializes starting an office and ending it, so that no process connects
// to an office that is being ended, and two processes do not start two offices.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "file_descriptor.h"
#include "office_app.h"
#include "office_keep.h"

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
// started headless (by whichever process) is ended, or kept as keeping says (office_keep.h).
void EndUses(const OfficeKeeping& keeping = {});

// What the keep file beside a use lock says: nothing, keep the office until a time
// (CLOCK_BOOTTIME, in nanoseconds), or end it as soon as nobody uses it.
struct KeepState {
    enum class Kind { None, Until, End };
    Kind kind = Kind::None;
    std::int64_t until = 0;
};
KeepState ReadKeepState(int keepFd);
std::int64_t BootTimeNanoseconds();
std::string KeepPath(const std::string& usePath);
std::string StartLockPath(const std::string& usePath);

// What a keeper found when it looked whether its office's time is up.
enum class KeeperStep { KeepOn, Ended, Gone, InUse };

// The keeper's look, under the start lock: the office (pid, on the pipe, of the use lock at
// usePath) is ended when nobody uses it and either now is true or the keep file says its time
// is up or that it ends. Gone: the office is no longer the one recorded (ended otherwise).
// InUse: a process uses it, whose end keeps or ends it.
KeeperStep EndKeptOfficeIfDue(const std::string& usePath, const std::string& pipeName, pid_t pid,
                              bool now);

// EndKeptOffice on the lock files of the options' office.
KeptOfficeEnd EndKeptOfficeNow(const OfficeOptions& options);

// The lock file of the office on the pipe with the given profile (a file URL, empty for the
// user's own profile).
std::string UseLockPath(const std::string& userInstallation, const std::string& pipeName);

}  // namespace rivarad::office
