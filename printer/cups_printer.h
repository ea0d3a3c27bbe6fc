#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "raw_printer.h"

namespace rivarad {

// How long a job waits for a spooler that holds too many jobs already (CUPS refuses new jobs
// past its MaxJobs while a slow printer lets them pile up) before it is given up.
struct SpoolerPatience {
    std::chrono::milliseconds total = std::chrono::minutes(3);
    std::chrono::milliseconds firstPause = std::chrono::milliseconds(20);
    std::chrono::milliseconds longestPause = std::chrono::milliseconds(500);
};

// Submits the first count bytes of data unchanged as one raw job titled "Dudo Zazir ad OZA" to
// the CUPS destination name. True only when every byte was accepted and the job closed. Never
// throws and reports nothing: every failure gives false, and whatever was opened is closed.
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

// Sends every call's bytes as one raw job to the chosen destination, or, when none is chosen,
// to the default destination of that moment.
class CupsPrinter : public RawPrinter {
  public:
    CupsPrinter() = default;
    explicit CupsPrinter(SpoolerPatience patience) : patience_(patience) {}
    void PrintToDefaultPrinter(std::string_view bytes) override;

  private:
    SpoolerPatience patience_;
};

}  // namespace rivarad
