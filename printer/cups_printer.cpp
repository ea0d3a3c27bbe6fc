#include "cups_printer.h"

#include <cups/cups.h>

#include <algorithm>
#include <thread>

namespace rivarad {
namespace {

// Refusals that end once the spooler has worked off some jobs. CUPS answers "Too many active
// jobs." past MaxJobs (and "Quota limit reached." past its per-printer and per-user limits)
// with client-error-not-possible.
bool SpoolerFull(ipp_status_t status) {
    return status == IPP_STATUS_ERROR_NOT_POSSIBLE || status == IPP_STATUS_ERROR_TOO_MANY_JOBS ||
           status == IPP_STATUS_ERROR_BUSY;
}

// The successful-ok range of IPP status codes.
bool Successful(ipp_status_t status) {
    return static_cast<int>(status) < 0x0100;
}

// Creates the job, waiting while the spooler is full; 0 when it cannot be created.
int CreateJob(const std::string& name, const SpoolerPatience& patience) {
    auto deadline = std::chrono::steady_clock::now() + patience.total;
    auto pause = patience.firstPause;
    for (;;) {
        int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), kPrintJobTitle, 0, nullptr);
        if (job > 0)
            return job;
        if (!SpoolerFull(cupsLastError()) || std::chrono::steady_clock::now() + pause > deadline)
            return 0;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, patience.longestPause);
    }
}

// Sends the job's one document; true when every byte was taken and the document closed.
bool SendDocument(const std::string& name, int job, const char* data, std::size_t count) {
    http_status_t started =
        cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, kPrintJobTitle, CUPS_FORMAT_RAW, 1);
    if (started != HTTP_STATUS_CONTINUE)
        return false;
    bool written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, count) == HTTP_STATUS_CONTINUE;
    // Finishing also reads the answer and so closes the request, written in full or not.
    bool finished = Successful(cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()));
    return written && finished;
}

}  // namespace

bool PrintRaw(const std::string& name, const char* data, std::size_t count,
              const SpoolerPatience& patience) {
    try {
        if (name.empty())
            return false;
        int job = CreateJob(name, patience);
        if (job == 0)
            return false;
        if (SendDocument(name, job, data, count))
            return true;
        // A job without its whole document must not print a part of the line.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
        return false;
    } catch (...) {
        return false;
    }
}

std::string DefaultDestinationName() {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    std::string name = dest->name ? dest->name : "";
    cupsFreeDests(1, dest);
    return name;
}

std::vector<std::string> DestinationNames() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = dests[i].name ? dests[i].name : "";
        if (dests[i].instance)
            name += std::string("/") + dests[i].instance;
        names.push_back(name);
    }
    cupsFreeDests(count, dests);
    return names;
}

void CupsPrinter::PrintToDefaultPrinter(std::string_view bytes) {
    try {
        PrintRaw(Destination().empty() ? DefaultDestinationName() : Destination(), bytes.data(),
                 bytes.size(), patience_);
    } catch (...) {
        // Printing failures are silent; the caller goes on with its next job.
    }
}

}  // namespace rivarad
