#include "job_delivery.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace rivarad::printer_app {
namespace {

constexpr int kLongestWait = 5;  // seconds between two tries at a device that does not answer

void SetOffline(pappl_job_t* job, bool offline) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const bool now = (papplPrinterGetReasons(printer) & PAPPL_PREASON_OFFLINE) != 0;
    if (now != offline)
        papplPrinterSetReasons(printer, offline ? PAPPL_PREASON_OFFLINE : PAPPL_PREASON_NONE,
                               offline ? PAPPL_PREASON_NONE : PAPPL_PREASON_OFFLINE);
}

// One try at the device: the bytes written, then flushed and counted, since PAPPL's device
// writes are buffered and a failed flush only reaches the log.
class DeviceAttempt {
  public:
    DeviceAttempt(pappl_job_t* job, pappl_device_t* device) : job_(job), device_(device) {
        pappl_devmetrics_t metrics{};
        papplDeviceGetMetrics(device_, &metrics);
        startBytes_ = metrics.write_bytes;
    }
    bool Write(std::string_view bytes) {
        if (bytes.empty())
            return true;
        if (failed_ || papplJobIsCanceled(job_))
            return false;
        sent_ += bytes.size();
        if (papplDeviceWrite(device_, bytes.data(), bytes.size()) < 0)
            return Failed();
        if (!taken_) {
            // The first bytes the device took: whatever kept it away is over.
            pappl_devmetrics_t metrics{};
            papplDeviceGetMetrics(device_, &metrics);
            taken_ = metrics.write_bytes > startBytes_;
            if (taken_)
                SetOffline(job_, false);
        }
        return true;
    }
    bool Finish() {
        if (failed_)
            return false;
        papplDeviceFlush(device_);
        pappl_devmetrics_t metrics{};
        papplDeviceGetMetrics(device_, &metrics);
        return metrics.write_bytes - startBytes_ >= sent_ || Failed();
    }
    bool failed() const { return failed_; }
    int error() const { return error_; }

  private:
    bool Failed() {
        error_ = errno;
        failed_ = true;
        return false;
    }

    pappl_job_t* job_;
    pappl_device_t* device_;
    std::size_t startBytes_ = 0;
    std::size_t sent_ = 0;
    bool failed_ = false;
    bool taken_ = false;
    int error_ = 0;
};

enum class Outcome { kDelivered, kNotMade, kDropped };

Outcome Attempt(pappl_job_t* job, pappl_device_t* device, const JobBytes& bytes, int& error) {
    DeviceAttempt attempt(job, device);
    const bool made = bytes([&](std::string_view piece) { return attempt.Write(piece); });
    if (made && attempt.Finish())
        return Outcome::kDelivered;
    error = attempt.error();
    return attempt.failed() ? Outcome::kDropped : Outcome::kNotMade;
}

// The lock of a printer's device. PAPPL 1.3 can run two jobs of a printer at once (when a
// second thread it started for a job marks that job as the one printing, it hides the one
// that really is); both would share the device's write buffer and send its bytes twice.
std::mutex& DeviceLock(pappl_printer_t* printer) {
    static std::mutex mapLock;
    static std::map<int, std::mutex> locks;
    std::lock_guard lock(mapLock);
    return locks[papplPrinterGetID(printer)];
}

// Waits seconds, a look every second; false when the job was canceled meanwhile.
bool Pause(pappl_job_t* job, int seconds) {
    for (int i = 0; i < seconds; ++i) {
        if (papplJobIsCanceled(job))
            return false;
        sleep(1);
    }
    return !papplJobIsCanceled(job);
}

}  // namespace

bool DeliverJob(pappl_job_t* job, pappl_device_t* device, const JobBytes& bytes) {
    std::lock_guard deviceLock(DeviceLock(papplJobGetPrinter(job)));
    int error = 0;
    Outcome outcome = Attempt(job, device, bytes, error);
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const std::string uri = papplPrinterGetDeviceURI(printer);
    // The device PAPPL opened stays broken; the tries after go through connections of their own,
    // the first at once (the device may have dropped only the old connection), then more slowly.
    for (int wait = 0; outcome == Outcome::kDropped && !papplJobIsCanceled(job);
         wait = wait < kLongestWait ? wait + 1 : kLongestWait) {
        SetOffline(job, true);
        papplJobSetMessage(job,
                           "The printer dropped the job (%s); it is printed again from its start "
                           "when the printer answers",
                           error != 0 ? std::strerror(error) : "connection closed");
        if (!Pause(job, wait))
            break;
        pappl_device_t* fresh = papplDeviceOpen(uri.c_str(), papplJobGetName(job), papplLogDevice,
                                                papplPrinterGetSystem(printer));
        if (fresh == nullptr)
            continue;
        outcome = Attempt(job, fresh, bytes, error);
        papplDeviceClose(fresh);
    }
    if (outcome == Outcome::kDelivered) {
        SetOffline(job, false);
        return true;
    }
    return false;
}

}  // namespace rivarad::printer_app
