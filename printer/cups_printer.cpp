#include "cups_printer.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "user_text.h"

namespace rivarad {
namespace {

using Clock = std::chrono::steady_clock;

// The scheduler's answer to a refused Create-Job past its MaxJobs; the request asks for
// English answers, so that the text can be told from a quota refusal, which has the same
// status but never clears by waiting.
constexpr const char* kTooManyJobs = "Too many active jobs.";

// The successful-ok range of IPP status codes.
bool Successful(ipp_status_t status) {
    return static_cast<int>(status) < 0x0100;
}

// Refusals that end once the spooler has worked off some jobs.
bool SpoolerFull(ipp_status_t status, const std::string& message) {
    return status == IPP_STATUS_ERROR_TOO_MANY_JOBS || status == IPP_STATUS_ERROR_BUSY ||
           (status == IPP_STATUS_ERROR_NOT_POSSIBLE && message == kTooManyJobs);
}

std::string LastErrorText() {
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

std::string StandingStill(const std::string& name);

std::string UnreachableServer() {
    return FormatText(Tr("CupsPrinter",
                         "the print server cannot be reached (%1): %2; start the "
                         "CUPS service (systemctl start cups) or name a server "
                         "that runs in CUPS_SERVER"),
                      {cupsServer(), LastErrorText()});
}

std::string NamedPrinter(const std::string& name, const std::string& reason) {
    return FormatText(Tr("CupsPrinter", "printer \"%1\": %2"), {name, reason});
}

// The destinations there are, for a message about one that is not among them.
std::string PrintersThereAre() {
    std::string names;
    for (const std::string& name : DestinationNames()) {
        names += (names.empty() ? "" : ", ") + name;
    }
    return names.empty() ? Tr("CupsPrinter", "there is no printer at all")
                         : FormatText(Tr("CupsPrinter", "the printers there are: %1"), {names});
}

// The reason of the last failed request, with the destination named.
std::string RefusalReason(const std::string& name) {
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        // CUPS's own words, then the names to choose from.
        const std::string refusal = NamedPrinter(name, LastErrorText());
        return refusal + " (" + PrintersThereAre() + ")";
    }
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
        cupsLastError() == IPP_STATUS_ERROR_INTERNAL) {
        return UnreachableServer();
    }
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) {
        const std::string refusal = LastErrorText();
        if (std::string state = StandingStill(name); !state.empty()) {
            return state;
        }
        return NamedPrinter(name, refusal);
    }
    return NamedPrinter(name, LastErrorText());
}

// An IPP request or response, deleted with its holder; cupsDoRequest takes a request over.
using IppMessage = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

IppMessage Held(ipp_t* message) {
    return IppMessage(message, &ippDelete);
}

// A request of the operation for the destination that asks for answers in English.
IppMessage EnglishRequest(ipp_op_t operation, const std::string& name) {
    IppMessage request = Held(ippNewRequest(operation));
    ipp_attribute_t* language =
        ippFindAttribute(request.get(), "attributes-natural-language", IPP_TAG_LANGUAGE);
    if (language != nullptr) {
        ippSetString(request.get(), &language, 0, "en");
    }
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", name.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    return request;
}

// A CUPS destination as lp takes "queue/instance": the queue the jobs go to and the options
// of the instance (or of the queue itself, as lpoptions set them) for every job.
class ChosenDestination {
  public:
    explicit ChosenDestination(const std::string& name) {
        const std::size_t slash = name.find('/');
        queue_ = name.substr(0, slash);
        const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
        dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue_.c_str(),
                                 instance.empty() ? nullptr : instance.c_str());
        // An instance that lpoptions does not define is no destination at all.
        missing_ = !instance.empty() && (dest_ == nullptr || !Defined(queue_, instance));
    }
    ~ChosenDestination() {
        if (dest_ != nullptr) {
            cupsFreeDests(1, dest_);
        }
    }
    ChosenDestination(const ChosenDestination&) = delete;
    ChosenDestination& operator=(const ChosenDestination&) = delete;

    const std::string& Queue() const { return queue_; }
    bool Missing() const { return missing_; }
    int OptionCount() const { return dest_ != nullptr ? dest_->num_options : 0; }
    cups_option_t* Options() const { return dest_ != nullptr ? dest_->options : nullptr; }

  private:
    // Whether the destinations (those of lpoptions among them) list the queue's instance.
    static bool Defined(const std::string& queue, const std::string& instance) {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        const bool found = cupsGetDest(queue.c_str(), instance.c_str(), count, dests) != nullptr;
        cupsFreeDests(count, dests);
        return found;
    }

    std::string queue_;
    cups_dest_t* dest_ = nullptr;
    bool missing_ = false;
};

// Create-Job as cupsCreateJob makes it, with the destination's options, but asking for answers
// in English.
int CreateJobOnce(const std::string& name, const ChosenDestination& destination) {
    IppMessage request = EnglishRequest(IPP_OP_CREATE_JOB, name);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 kPrintJobTitle);
    cupsEncodeOptions2(request.get(), destination.OptionCount(), destination.Options(),
                       IPP_TAG_OPERATION);
    cupsEncodeOptions2(request.get(), destination.OptionCount(), destination.Options(),
                       IPP_TAG_JOB);
    const std::string resource = "/printers/" + name;
    const IppMessage response =
        Held(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), resource.c_str()));
    int job = 0;
    if (ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER)) {
        job = ippGetInteger(id, 0);
    }
    return Successful(cupsLastError()) ? job : 0;
}

// The ids of the scheduler's active jobs, of every queue and user: MaxJobs counts them all.
std::set<int> ActiveJobs() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    std::set<int> ids;
    for (int i = 0; i < count; ++i) {
        ids.insert(jobs[i].id);
    }
    cupsFreeJobs(count, jobs);
    return ids;
}

// A Get-Printer-Attributes answer for the destination, in English; null when there is none.
IppMessage PrinterAttributes(const std::string& name) {
    IppMessage request = EnglishRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs",
                                         "printer-state-message", "printer-state-reasons"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4,
                  nullptr, wanted);
    IppMessage response = Held(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), "/"));
    if (!Successful(cupsLastError())) {
        return Held(nullptr);
    }
    return response;
}

// Why waiting on the destination is pointless: it is stopped or rejects jobs. Empty otherwise.
std::string StandingStill(const std::string& name) {
    const IppMessage attributes = PrinterAttributes(name);
    ipp_t* printer = attributes.get();
    if (printer == nullptr) {
        return {};
    }
    std::string state;
    ipp_attribute_t* attribute = ippFindAttribute(printer, "printer-state", IPP_TAG_ENUM);
    if (attribute != nullptr && ippGetInteger(attribute, 0) == IPP_PSTATE_STOPPED) {
        state = FormatText(Tr("CupsPrinter", "the printer queue \"%1\" is stopped"), {name});
    }
    attribute = ippFindAttribute(printer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (state.empty() && attribute != nullptr && !ippGetBoolean(attribute, 0)) {
        state = FormatText(Tr("CupsPrinter", "the printer queue \"%1\" rejects jobs"), {name});
    }
    if (!state.empty()) {
        std::string why;
        attribute = ippFindAttribute(printer, "printer-state-message", IPP_TAG_TEXT);
        if (attribute != nullptr && ippGetString(attribute, 0, nullptr) != nullptr) {
            why = ippGetString(attribute, 0, nullptr);
        }
        attribute = ippFindAttribute(printer, "printer-state-reasons", IPP_TAG_KEYWORD);
        if (why.empty() && attribute != nullptr) {
            const char* reason = ippGetString(attribute, 0, nullptr);
            if (reason != nullptr && std::string(reason) != "none") {
                why = reason;
            }
        }
        if (!why.empty()) {
            state += " (" + why + ")";
        }
    }
    return state;
}

// Whether a printer-state-reasons keyword says the device cannot be reached: a printer
// application or a USB backend reports an unplugged or switched-off printer so.
bool OfflineReason(const char* reason) {
    const std::string keyword = reason != nullptr ? reason : "";
    return keyword == "offline" || keyword.rfind("offline-", 0) == 0;
}

// Why the destination's printer cannot take the job now: it is offline. A job sent on would
// wait in the queue (or be lost with the device), and the print would seem to succeed. Empty
// otherwise, and when the destination cannot be asked.
std::string DeviceOffline(const std::string& name) {
    const IppMessage attributes = PrinterAttributes(name);
    ipp_t* printer = attributes.get();
    if (printer == nullptr) {
        return {};
    }
    std::string state;
    ipp_attribute_t* reasons = ippFindAttribute(printer, "printer-state-reasons", IPP_TAG_KEYWORD);
    for (int i = 0; reasons != nullptr && i < ippGetCount(reasons); ++i) {
        if (OfflineReason(ippGetString(reasons, i, nullptr))) {
            state = FormatText(Tr("CupsPrinter", "the printer \"%1\" is offline"), {name});
        }
    }
    ipp_attribute_t* message = ippFindAttribute(printer, "printer-state-message", IPP_TAG_TEXT);
    const char* why = message != nullptr ? ippGetString(message, 0, nullptr) : nullptr;
    if (!state.empty() && why != nullptr && *why != '\0') {
        state += std::string(" (") + why + ")";
    }
    return state;
}

// Creates the job, waiting while the spooler is full and its jobs complete.
JobResult CreateJob(const ChosenDestination& destination, const SpoolerPatience& patience,
                    const KeepWaiting& keepWaiting, int& job) {
    const std::string& name = destination.Queue();
    auto lastProgress = Clock::now();
    auto pause = patience.firstPause;
    std::set<int> active;
    for (bool first = true;; first = false) {
        job = CreateJobOnce(name, destination);
        if (job > 0) {
            return {};
        }
        if (!SpoolerFull(cupsLastError(), LastErrorText())) {
            return JobResult::Refused(RefusalReason(name));
        }
        const std::string full =
            FormatText(Tr("CupsPrinter", "the printer queue is full (%1)"), {LastErrorText()});
        if (std::string still = StandingStill(name); !still.empty()) {
            return JobResult::Refused(still);
        }
        // A job that left the active ones since the last look is progress.
        std::set<int> now = ActiveJobs();
        if (!first &&
            std::any_of(active.begin(), active.end(), [&](int id) { return now.count(id) == 0; })) {
            lastProgress = Clock::now();
        }
        active = std::move(now);
        if (Clock::now() - lastProgress >= patience.withoutProgress) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(patience.withoutProgress);
            return JobResult::Refused(
                FormatText(Tr("CupsPrinter", "%1 and no job has completed for %2 s"),
                           {full, std::to_string(seconds.count())}));
        }
        if (keepWaiting && !keepWaiting()) {
            return JobResult::Cancelled();
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, patience.longestPause);
    }
}

// Sends the job's one document; accepted when every byte was taken and the document closed.
JobResult SendDocument(const std::string& name, int job, const char* data, std::size_t count) {
    http_status_t started =
        cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, kPrintJobTitle, CUPS_FORMAT_RAW, 1);
    if (started != HTTP_STATUS_CONTINUE) {
        return JobResult::Refused(RefusalReason(name));
    }
    bool written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, count) == HTTP_STATUS_CONTINUE;
    // Finishing also reads the answer and so closes the request, written in full or not.
    bool finished = Successful(cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()));
    if (written && finished) {
        return {};
    }
    return JobResult::Refused(RefusalReason(name));
}

}  // namespace

JobResult SubmitRawJob(const std::string& name, const char* data, std::size_t count,
                       const SpoolerPatience& patience, const KeepWaiting& keepWaiting) {
    try {
        if (name.empty()) {
            return JobResult::Refused(NoDestinationReason());
        }
        const ChosenDestination destination(name);
        if (destination.Missing()) {
            return JobResult::Refused(
                FormatText(Tr("CupsPrinter", "printer \"%1\": no such printer instance"), {name}));
        }
        if (std::string offline = DeviceOffline(destination.Queue()); !offline.empty()) {
            return JobResult::Refused(offline);
        }
        int job = 0;
        JobResult created = CreateJob(destination, patience, keepWaiting, job);
        if (!created.Accepted()) {
            return created;
        }
        const std::string& queue = destination.Queue();
        JobResult sent = SendDocument(queue, job, data, count);
        if (!sent.Accepted()) {
            // A job without its whole document must not print a part of the line.
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
        }
        return sent;
    } catch (const std::exception& error) {
        return JobResult::Refused(error.what());
    } catch (...) {
        return JobResult::Refused(Tr("CupsPrinter", "unknown failure"));
    }
}

bool PrintRaw(const std::string& name, const char* data, std::size_t count,
              const SpoolerPatience& patience) {
    return SubmitRawJob(name, data, count, patience).Accepted();
}

std::string DefaultDestinationName() {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    std::string name = dest->name ? dest->name : "";
    if (dest->instance != nullptr) {
        name += std::string("/") + dest->instance;  // lpoptions -d queue/instance
    }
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

std::string NoDestinationReason() {
    // Without a scheduler the client knows no destination either.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    if (http == nullptr) {
        return UnreachableServer();
    }
    httpClose(http);
    for (const char* variable : {"LPDEST", "PRINTER"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return FormatText(Tr("CupsPrinter", "%1 names no printer (\"%2\"; %3)"),
                              {variable, value, PrintersThereAre()});
        }
    }
    return Tr("CupsPrinter",
              "there is no default printer: choose a printer on the page \"Page\" of the "
              "settings (rivarad-print -d PRINTER) or make one the default with "
              "lpoptions -d PRINTER");
}

JobResult CupsPrinter::SubmitJob(std::string_view bytes, const KeepWaiting& keepWaiting) {
    try {
        const std::string name = Destination().empty() ? DefaultDestinationName() : Destination();
        return SubmitRawJob(name, bytes.data(), bytes.size(), patience_, keepWaiting);
    } catch (const std::exception& error) {
        return JobResult::Refused(error.what());
    }
}

}  // namespace rivarad
