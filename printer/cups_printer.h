#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "raw_printer.h"

namespace rivarad {

// How long a job waits for a spooler that holds too many jobs already (CUPS refuses new jobs
// past its MaxJobs while a slow printer lets them pile up). The wait goes on while jobs
// complete; it is given up once no job has completed for withoutProgress.
struct SpoolerPatience {
    std::chrono::milliseconds withoutProgress = std::chrono::minutes(3);
    std::chrono::milliseconds firstPause = std::chrono::milliseconds(20);
    std::chrono::milliseconds longestPause = std::chrono::milliseconds(500);
};

// Submits the first count bytes of data unchanged as one raw job titled "Dudo Zazir ad OZA" to
// the CUPS destination name ("queue" or, as lp takes it, "queue/instance", with the options
// lpoptions gives it). Accepted only when every byte was taken and the job closed; else
// the reason as CUPS gives it. Never throws; whatever was opened is closed, and a job left
// without its whole document is cancelled.
JobResult SubmitRawJob(const std::string& name, const char* data, std::size_t count,
                       const SpoolerPatience& patience = {}, const KeepWaiting& keepWaiting = {});

// The same as a yes or no: true only when the spooler accepted every byte.
bool PrintRaw(const std::string& name, const char* data, std::size_t count,
              const SpoolerPatience& patience = {});

// The title of every job.
inline constexpr const char* kPrintJobTitle = "Dudo Zazir ad OZA";

// The default destination of CUPS as the client library sees it (LPDEST, PRINTER, lpoptions,
// the server's default), looked up anew on every call; empty when there is none.
std::string DefaultDestinationName();

// The names of the CUPS destinations (cupsGetDests), instances as "name/instance", in the
// order CUPS gives them; empty when there is no scheduler.
std::vector<std::string> DestinationNames();

// Why there is no default destination, in words for the user.
std::string NoDestinationReason();

// Sends every call's bytes as one raw job to the destination: the named one, or with an empty
// name the default destination of that moment.
class CupsPrinter : public RawPrinter {
  public:
    CupsPrinter() = default;
    explicit CupsPrinter(SpoolerPatience patience, std::string destination = {})
        : patience_(patience) {
        UseDestination(std::move(destination));
    }
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& keepWaiting = {}) override;

  private:
    SpoolerPatience patience_;
};

}  // namespace rivarad
