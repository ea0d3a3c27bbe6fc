#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "test_files.h"

namespace rivarad::testing {

// A private cupsd for one test process, run by tests/cupsd/private-cupsd from a temporary
// directory, with the raw queue "capture" as the default. Construction points this process's
// CUPS clients at it (CUPS_SERVER, CUPS_SERVERROOT, HOME; LPDEST and PRINTER unset);
// destruction stops it by process id, restores the environment and removes the directory.
// Create it before the first CUPS call of a thread: libcups reads CUPS_SERVERROOT and HOME once.
class PrivateCupsd {
  public:
    struct Options {
        int maxJobs = 500;         // the scheduler's MaxJobs
        double acceptDelay = 0.0;  // seconds the capture printer waits before each job
    };

    PrivateCupsd();
    explicit PrivateCupsd(Options options);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    static constexpr const char* kDefaultQueue = "capture";

    const std::string& dir() const { return dir_; }
    // The directory where a queue's capture printer saves its jobs (000001.job, ...).
    std::string CaptureDir(const std::string& queue = kDefaultQueue) const;
    // Adds another raw queue with a capture printer of its own; it does not become the default.
    void AddQueue(const std::string& queue, double acceptDelay = 0.0);
    // The complete jobs the queue's printer has received so far, in the order of arrival.
    std::vector<std::string> Jobs(const std::string& queue = kDefaultQueue) const;
    // Waits until the printer has received at least count jobs (or the timeout passed), then
    // until the scheduler holds no job for the queue, and returns the jobs then received, so
    // that a surplus job is caught too.
    std::vector<std::string> WaitForJobs(
        std::size_t count, const std::string& queue = kDefaultQueue,
        std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Titles of all jobs the scheduler knows for the queue (completed ones included), by job id.
    std::vector<std::string> JobTitles(const std::string& queue = kDefaultQueue) const;

    // Waits until the printer has received at least count jobs (or the timeout passed) and
    // returns them at once, while the print may still go on.
    std::vector<std::string> WaitForFirstJobs(
        std::size_t count, const std::string& queue = kDefaultQueue,
        std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Waits until the scheduler holds no job for the queue; false when it still does after the
    // timeout.
    bool WaitUntilIdle(const std::string& queue, std::chrono::milliseconds timeout) const;
    // Jobs the scheduler still holds for the queue (pending, held or printing).
    int ActiveJobs(const std::string& queue = kDefaultQueue) const;

  private:
    std::string Run(const std::vector<std::string>& args) const;

    TempDir temp_{"rivarad-cupsd."};
    std::string dir_ = temp_.Path().string();
    std::vector<std::pair<std::string, std::string>> savedEnv_;  // name, value ("\0" = unset)
};

}  // namespace rivarad::testing

// The name older tests use.
namespace rivarad::test {
using testing::PrivateCupsd;
}  // namespace rivarad::test
