#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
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
    // How long one request to the print server may go without an answer before the job is
    // given up and the print stops at its line, naming the server.
    std::chrono::milliseconds answerLimit = std::chrono::seconds(30);
};

// The patience of the programs: the defaults, with an answer limit that tests may lower through
// RIVARAD_TEST_ANSWER_LIMIT_MS (a count of milliseconds).
SpoolerPatience ProgramPatience();

class ServerConnection;

// Submits the first count bytes of data unchanged as one raw job titled "Dudo Zazir ad OZA" to
// the CUPS destination name ("queue" or, as lp takes it, "queue/instance", with the options
// lpoptions gives it). Accepted only when every byte was taken and the job closed; else
// the reason, in the user's language. Every request waits for its answer at most
// patience.answerLimit and gives way within a second once giveUp says true (Cancelled). Never
// throws; whatever was opened is closed, and a job left without its whole document is cancelled.
JobResult SubmitRawJob(const std::string& name, const char* data, std::size_t count,
                       const SpoolerPatience& patience = {}, const KeepWaiting& keepWaiting = {},
                       const std::function<bool()>& giveUp = {});

// The same as a yes or no: true only when the spooler accepted every byte.
bool PrintRaw(const std::string& name, const char* data, std::size_t count,
              const SpoolerPatience& patience = {});

// The title of every job.
inline constexpr const char* kPrintJobTitle = "Dudo Zazir ad OZA";

// The default destination of CUPS as the client library sees it (LPDEST, PRINTER, lpoptions,
// the server's default), looked up anew on every call; empty when there is none.
std::string DefaultDestinationName();

// The names of the CUPS destinations (cupsGetDests), instances as "name/instance", in the
// order CUPS gives them; empty when there is no scheduler or it does not answer within 5 s.
std::vector<std::string> DestinationNames();

// Why there is no default destination, in words for the user.
std::string NoDestinationReason();

// Why the destination cannot take a print: no such printer or instance, no default printer,
// a queue that rejects jobs, a server that cannot be reached or does not answer. Empty when it
// can. The message names the printer and, for one that is not there, the printers there are and
// how to choose one. cancelled, when it says true, ends the wait with PrintCancelled.
std::string DestinationProblem(const std::string& name, const SpoolerPatience& patience = {},
                               const std::function<bool()>& cancelled = {});

// Sends every call's bytes as one raw job to the destination: the named one, or with an empty
// name the default destination of that moment.
// The jobs of one printer share one connection to the print server, made again after a failure.
class CupsPrinter : public RawPrinter {
  public:
    CupsPrinter();
    explicit CupsPrinter(SpoolerPatience patience, std::string destination = {});
    ~CupsPrinter() override;
    CupsPrinter(const CupsPrinter&) = delete;
    CupsPrinter& operator=(const CupsPrinter&) = delete;

    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& keepWaiting = {}) override;
    // Throws DestinationProblem's message (or PrintCancelled) when there is one.
    void CheckDestination(const std::function<bool()>& cancelled = {}) override;

  private:
    SpoolerPatience patience_;
    std::unique_ptr<ServerConnection> connection_;
};

}  // namespace rivarad
