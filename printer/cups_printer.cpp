#include "cups_printer.h"

#include <cups/cups.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "print_file.h"
#include "user_language.h"
#include "user_text.h"

namespace rivarad {

using Clock = std::chrono::steady_clock;

// How a request ended that got no answer.
enum class Silence {
    None,         // it was answered (or never sent)
    Unreachable,  // no connection could be made: nothing listens there
    Broken,       // the connection broke or the server closed it
    TimedOut,     // no answer within the limit
    Cancelled,    // given up on request
};

// One connection to the print server, every request on it limited in time and given up on
// request. The CUPS client library is asked to call back every fifth of a second while it waits
// for the server, and the callback ends the wait at the limit or on request; a connect waits at
// most a second a try, tried again until the limit.
class ServerConnection {
  public:
    explicit ServerConnection(std::chrono::milliseconds limit) : limit_(limit) {}
    ~ServerConnection() { Close(); }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // The connection for the next request, its clock started; made when there is none or the
    // server changed. Null when the server cannot be reached or the connect was given up
    // (Failed() says which, ErrorText() why).
    http_t* Begin(const std::function<bool()>& giveUp) {
        watch_.giveUp = giveUp;
        watch_.started = Clock::now();
        watch_.silence = Silence::None;
        if (http_ != nullptr && (host_ != cupsServer() || port_ != ippPort() || ClosedByServer())) {
            Close();
        }
        if (http_ == nullptr) {
            Connect();
        }
        return http_;
    }

    // After a request that failed: why it got no answer, if it got none. A connection that
    // got none is closed, and the next request connects anew.
    Silence Failed() {
        Silence silence = watch_.silence;
        if (silence == Silence::None && http_ != nullptr &&
            httpGetStatus(http_) == HTTP_STATUS_ERROR) {
            silence = Silence::Broken;
        }
        if (silence != Silence::None && http_ != nullptr) {
            brokenError_ = httpError(http_);
            Close();
        }
        return silence;
    }

    void Close() {
        if (http_ != nullptr) {
            httpClose(http_);
            http_ = nullptr;
        }
    }

    const std::string& Server() const { return server_; }
    std::chrono::milliseconds Limit() const { return limit_; }
    // The system's words for the connect that failed or the connection that broke.
    std::string ErrorText() const {
        return brokenError_ != 0 ? std::strerror(brokenError_) : std::string();
    }

  private:
    struct Watch {
        std::function<bool()> giveUp;
        Clock::time_point started;
        std::chrono::milliseconds limit{};
        Silence silence = Silence::None;
    };

    // Called by the client library whenever a fifth of a second passed without an answer:
    // 1 waits on, 0 ends the wait.
    static int StillWaiting(http_t* http, void* data) {
        Watch& watch = *static_cast<Watch*>(data);
        if (watch.silence == Silence::None) {
            if (watch.giveUp && watch.giveUp()) {
                watch.silence = Silence::Cancelled;
            } else if (Clock::now() - watch.started >= watch.limit) {
                watch.silence = Silence::TimedOut;
            }
        }
        if (watch.silence == Silence::None) {
            return 1;
        }
        // Nothing more is read or written on it: a retry inside the library fails at once.
        shutdown(httpGetFd(http), SHUT_RDWR);
        return 0;
    }

    // Whether the server has closed the idle connection (its keep-alive ended, say): a request
    // sent on it would find it gone.
    bool ClosedByServer() const {
        char byte = 0;
        const ssize_t n = recv(httpGetFd(http_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    bool GivenUp() {
        if (watch_.giveUp && watch_.giveUp()) {
            watch_.silence = Silence::Cancelled;
        } else if (Clock::now() - watch_.started >= limit_) {
            watch_.silence = Silence::TimedOut;
        }
        return watch_.silence != Silence::None;
    }

    void Connect() {
        const int port = ippPort();
        host_ = cupsServer();
        port_ = port;
        // A domain socket is named by its path, a network server by its host and port.
        server_ = host_.front() == '/' ? host_ : host_ + ":" + std::to_string(port);
        watch_.limit = limit_;
        brokenError_ = 0;
        http_addrlist_t* addresses =
            httpAddrGetList(host_.c_str(), AF_UNSPEC, std::to_string(port).c_str());
        if (addresses == nullptr) {
            brokenError_ = errno != 0 ? errno : EHOSTUNREACH;
            watch_.silence = Silence::Unreachable;
            return;
        }
        constexpr auto kTry = std::chrono::seconds(1);
        for (;;) {
            const auto tried = Clock::now();
            errno = 0;
            http_ = httpConnect2(host_.c_str(), port, addresses, AF_UNSPEC, cupsEncryption(), 1,
                                 static_cast<int>(kTry.count() * 1000), nullptr);
            if (http_ != nullptr) {
                break;
            }
            // The library's own clean-up may leave another errno than the connect's.
            brokenError_ = errno != 0 && errno != EBADF ? errno : ECONNREFUSED;
            if (host_.front() == '/' && ::access(host_.c_str(), F_OK) != 0) {
                brokenError_ = ENOENT;
            }
            // A connect refused at once is an answer; one that took its whole try is not.
            if (Clock::now() - tried < kTry - std::chrono::milliseconds(100)) {
                watch_.silence = Silence::Unreachable;
                break;
            }
            if (GivenUp()) {
                break;
            }
        }
        httpAddrFreeList(addresses);
        if (http_ != nullptr) {
            httpSetTimeout(http_, 0.2, &StillWaiting, &watch_);
        }
    }

    std::chrono::milliseconds limit_;
    std::string host_;  // as CUPS names it
    int port_ = 0;
    std::string server_;  // as the messages name it
    http_t* http_ = nullptr;
    Watch watch_;
    int brokenError_ = 0;
};

namespace {

// The successful-ok range of IPP status codes.
bool Successful(ipp_status_t status) {
    return static_cast<int>(status) < 0x0100;
}

// The server's own words for the last refusal, in the user's language where it has them.
std::string LastErrorText() {
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

std::string Seconds(std::chrono::milliseconds limit) {
    return std::to_string((limit.count() + 999) / 1000);
}

std::string UnreachableServer(const ServerConnection& connection) {
    const std::string server = connection.Server().empty() ? cupsServer() : connection.Server();
    const std::string why =
        connection.ErrorText().empty() ? LastErrorText() : connection.ErrorText();
    return FormatText(Tr("CupsPrinter",
                         "the print server cannot be reached (%1): %2; start the "
                         "CUPS service (systemctl start cups) or name a server "
                         "that runs in CUPS_SERVER"),
                      {server, why});
}

// A request that got no answer, in words; empty when it got one.
std::string SilenceReason(Silence silence, const ServerConnection& connection) {
    switch (silence) {
        case Silence::None:
        case Silence::Cancelled:
            return {};
        case Silence::Unreachable:
            return UnreachableServer(connection);
        case Silence::TimedOut:
            return FormatText(
                Tr("CupsPrinter", "the print server %1 stopped answering: no answer for %2 s"),
                {connection.Server(), Seconds(connection.Limit())});
        case Silence::Broken:
            break;
    }
    // The system's words for a connection cut off ("Host is down") would mislead.
    return FormatText(Tr("CupsPrinter", "the print server %1 stopped answering"),
                      {connection.Server()});
}

// Thrown inside a job when a request got no answer: the job ends with it.
struct NoAnswer {
    Silence silence;
};

// The connection for the next request; throws NoAnswer when there is none.
http_t* Begin(ServerConnection& connection, const std::function<bool()>& giveUp) {
    http_t* http = connection.Begin(giveUp);
    if (http == nullptr) {
        const Silence silence = connection.Failed();
        throw NoAnswer{silence == Silence::None ? Silence::Broken : silence};
    }
    return http;
}

// After a request that failed: throws NoAnswer when the server gave no answer at all, so that a
// broken connection never reads as the status of an earlier request.
void CheckAnswered(ServerConnection& connection) {
    if (const Silence silence = connection.Failed(); silence != Silence::None) {
        throw NoAnswer{silence};
    }
}

// An IPP request or response, deleted with its holder; cupsDoRequest takes a request over.
using IppMessage = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

IppMessage Held(ipp_t* message) {
    return IppMessage(message, &ippDelete);
}

// A request of the operation for the destination, asking for the answers in the language of
// Rivarad's messages, which the scheduler gives where it has them (Russian among them).
IppMessage PrinterRequest(ipp_op_t operation, const std::string& name) {
    IppMessage request = Held(ippNewRequest(operation));
    ipp_attribute_t* language =
        ippFindAttribute(request.get(), "attributes-natural-language", IPP_TAG_LANGUAGE);
    if (language != nullptr) {
        ippSetString(request.get(), &language, 0, MessageLanguage().toStdString().c_str());
    }
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", name.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    return request;
}

// The request's answer; null after a refusal (cupsLastError says which). Throws NoAnswer when
// there was none.
IppMessage Ask(ServerConnection& connection, const std::function<bool()>& giveUp,
               IppMessage request, const std::string& resource) {
    http_t* http = Begin(connection, giveUp);
    IppMessage response = Held(cupsDoRequest(http, request.release(), resource.c_str()));
    if (response == nullptr || !Successful(cupsLastError())) {
        CheckAnswered(connection);
        return Held(nullptr);
    }
    return response;
}

std::vector<std::string> NamesOf(ServerConnection& connection,
                                 const std::function<bool()>& giveUp) {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(Begin(connection, giveUp), &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = dests[i].name ? dests[i].name : "";
        if (dests[i].instance)
            name += std::string("/") + dests[i].instance;
        names.push_back(name);
    }
    cupsFreeDests(count, dests);
    if (count == 0) {
        connection.Failed();
    }
    return names;
}

// The destinations there are, for a message about one that is not among them.
std::string PrintersThereAre(ServerConnection& connection, const std::function<bool()>& giveUp) {
    std::string names;
    try {
        for (const std::string& name : NamesOf(connection, giveUp)) {
            names += (names.empty() ? "" : ", ") + name;
        }
    } catch (const NoAnswer&) {
    }
    return names.empty() ? Tr("CupsPrinter", "there is no printer at all")
                         : FormatText(Tr("CupsPrinter", "the printers there are: %1"), {names});
}

std::string NoSuchPrinter(const std::string& name, ServerConnection& connection,
                          const std::function<bool()>& giveUp) {
    return FormatText(Tr("CupsPrinter",
                         "there is no printer \"%1\" (%2); choose a printer on the "
                         "page \"Page\" of the settings or with rivarad-print -d "
                         "PRINTER"),
                      {name, PrintersThereAre(connection, giveUp)});
}

// A Get-Printer-Attributes answer for the destination; null after a refusal.
IppMessage PrinterAttributes(ServerConnection& connection, const std::function<bool()>& giveUp,
                             const std::string& name) {
    IppMessage request = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs",
                                         "printer-state-message", "printer-state-reasons"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4,
                  nullptr, wanted);
    return Ask(connection, giveUp, std::move(request), "/");
}

// Why waiting on the destination is pointless: it is stopped or rejects jobs. Empty otherwise.
std::string StandingStill(const ipp_t* printer, const std::string& name) {
    if (printer == nullptr) {
        return {};
    }
    auto* attributes = const_cast<ipp_t*>(printer);
    std::string state;
    ipp_attribute_t* attribute = ippFindAttribute(attributes, "printer-state", IPP_TAG_ENUM);
    if (attribute != nullptr && ippGetInteger(attribute, 0) == IPP_PSTATE_STOPPED) {
        state = FormatText(Tr("CupsPrinter", "the printer queue \"%1\" is stopped"), {name});
    }
    attribute = ippFindAttribute(attributes, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (state.empty() && attribute != nullptr && !ippGetBoolean(attribute, 0)) {
        state = FormatText(Tr("CupsPrinter", "the printer queue \"%1\" rejects jobs"), {name});
    }
    if (!state.empty()) {
        std::string why;
        attribute = ippFindAttribute(attributes, "printer-state-message", IPP_TAG_TEXT);
        if (attribute != nullptr && ippGetString(attribute, 0, nullptr) != nullptr) {
            why = ippGetString(attribute, 0, nullptr);
        }
        attribute = ippFindAttribute(attributes, "printer-state-reasons", IPP_TAG_KEYWORD);
        if (why.empty() && attribute != nullptr) {
            const char* reason = ippGetString(attribute, 0, nullptr);
            if (reason != nullptr && std::string(reason) != "none") {
                why = reason;
            }
        }
        if (!state.empty() && !why.empty()) {
            state += " (" + why + ")";
        }
    }
    return state;
}

std::string StandingStill(ServerConnection& connection, const std::function<bool()>& giveUp,
                          const std::string& name) {
    const IppMessage attributes = PrinterAttributes(connection, giveUp, name);
    return StandingStill(attributes.get(), name);
}

// The reason of the last refused request, by its IPP status, with the destination named.
// Rivarad's own words name the cases a user can mend; the server's words (in the user's
// language where it has them) the others.
std::string RefusalReason(ServerConnection& connection, const std::function<bool()>& giveUp,
                          const std::string& name) {
    const ipp_status_t status = cupsLastError();
    const std::string serverText = LastErrorText();
    switch (status) {
        case IPP_STATUS_ERROR_NOT_FOUND:
            return NoSuchPrinter(name, connection, giveUp);
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        case IPP_STATUS_ERROR_INTERNAL:
            return UnreachableServer(connection);
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
            if (std::string state = StandingStill(connection, giveUp, name); !state.empty()) {
                return state;
            }
            return FormatText(Tr("CupsPrinter", "the printer queue \"%1\" rejects jobs"), {name});
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
            return FormatText(Tr("CupsPrinter",
                                 "the print server does not let the user %1 print "
                                 "on \"%2\" (%3)"),
                              {cupsUser(), name, serverText});
        case IPP_STATUS_ERROR_TOO_MANY_JOBS:
        case IPP_STATUS_ERROR_BUSY:
            return FormatText(Tr("CupsPrinter", "the printer queue \"%1\" holds too many jobs"),
                              {name});
        default:
            break;
    }
    if (Successful(status)) {
        // A failure with nothing refused: the server went away in the middle.
        return FormatText(Tr("CupsPrinter", "the print server %1 stopped answering"),
                          {connection.Server()});
    }
    return FormatText(Tr("CupsPrinter", "printer \"%1\": %2"), {name, serverText});
}

// A CUPS destination as lp takes "queue/instance": the queue the jobs go to and the options
// of the instance (or of the queue itself, as lpoptions set them) for every job.
class ChosenDestination {
  public:
    ChosenDestination(ServerConnection& connection, const std::function<bool()>& giveUp,
                      const std::string& name) {
        const std::size_t slash = name.find('/');
        queue_ = name.substr(0, slash);
        const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
        dest_ = cupsGetNamedDest(Begin(connection, giveUp), queue_.c_str(),
                                 instance.empty() ? nullptr : instance.c_str());
        if (dest_ == nullptr) {
            CheckAnswered(connection);
        }
        // An instance that lpoptions does not define is no destination at all.
        missing_ = !instance.empty() &&
                   (dest_ == nullptr || !Defined(connection, giveUp, queue_, instance));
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
    static bool Defined(ServerConnection& connection, const std::function<bool()>& giveUp,
                        const std::string& queue, const std::string& instance) {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(Begin(connection, giveUp), &dests);
        const bool found = cupsGetDest(queue.c_str(), instance.c_str(), count, dests) != nullptr;
        cupsFreeDests(count, dests);
        if (count == 0) {
            CheckAnswered(connection);
        }
        return found;
    }

    std::string queue_;
    cups_dest_t* dest_ = nullptr;
    bool missing_ = false;
};

std::string NoSuchInstance(const std::string& name) {
    return FormatText(Tr("CupsPrinter", "printer \"%1\": no such printer instance"), {name});
}

// Create-Job as cupsCreateJob makes it, with the destination's options; 0 when refused.
int CreateJobOnce(ServerConnection& connection, const std::function<bool()>& giveUp,
                  const ChosenDestination& destination) {
    const std::string& name = destination.Queue();
    IppMessage request = PrinterRequest(IPP_OP_CREATE_JOB, name);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 kPrintJobTitle);
    cupsEncodeOptions2(request.get(), destination.OptionCount(), destination.Options(),
                       IPP_TAG_OPERATION);
    cupsEncodeOptions2(request.get(), destination.OptionCount(), destination.Options(),
                       IPP_TAG_JOB);
    const IppMessage response = Ask(connection, giveUp, std::move(request), "/printers/" + name);
    ipp_attribute_t* id =
        response ? ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
    return id != nullptr ? ippGetInteger(id, 0) : 0;
}

// The ids of the scheduler's active jobs, of every queue and user: MaxJobs counts them all.
std::set<int> ActiveJobs(ServerConnection& connection, const std::function<bool()>& giveUp) {
    cups_job_t* jobs = nullptr;
    const int count =
        cupsGetJobs2(Begin(connection, giveUp), &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    std::set<int> ids;
    for (int i = 0; i < count; ++i) {
        ids.insert(jobs[i].id);
    }
    cupsFreeJobs(count, jobs);
    if (count <= 0) {
        CheckAnswered(connection);
    }
    return ids;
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
std::string DeviceOffline(ipp_t* printer, const std::string& name) {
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

// Refusals that may end once the spooler has worked off some jobs. CUPS refuses a job past its
// MaxJobs with client-error-not-possible, as it refuses one past a quota, which never clears by
// waiting: the wait is worth it only while the scheduler holds active jobs.
bool SpoolerFull(ipp_status_t status, const std::set<int>& active) {
    return status == IPP_STATUS_ERROR_TOO_MANY_JOBS || status == IPP_STATUS_ERROR_BUSY ||
           (status == IPP_STATUS_ERROR_NOT_POSSIBLE && !active.empty());
}

// Creates the job, waiting while the spooler is full and its jobs complete.
JobResult CreateJob(ServerConnection& connection, const std::function<bool()>& giveUp,
                    const ChosenDestination& destination, const SpoolerPatience& patience,
                    const KeepWaiting& keepWaiting, int& job) {
    const std::string& name = destination.Queue();
    auto lastProgress = Clock::now();
    auto pause = patience.firstPause;
    std::set<int> active;
    for (bool first = true;; first = false) {
        job = CreateJobOnce(connection, giveUp, destination);
        if (job > 0) {
            return {};
        }
        const ipp_status_t status = cupsLastError();
        const std::string refusal = RefusalReason(connection, giveUp, name);
        // A job that left the active ones since the last look is progress.
        std::set<int> now = ActiveJobs(connection, giveUp);
        if (!SpoolerFull(status, now)) {
            return JobResult::Refused(refusal);
        }
        if (std::string still = StandingStill(connection, giveUp, name); !still.empty()) {
            return JobResult::Refused(still);
        }
        if (!first &&
            std::any_of(active.begin(), active.end(), [&](int id) { return now.count(id) == 0; })) {
            lastProgress = Clock::now();
        }
        active = std::move(now);
        if (Clock::now() - lastProgress >= patience.withoutProgress) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(patience.withoutProgress);
            return JobResult::Refused(
                FormatText(Tr("CupsPrinter",
                              "the printer queue \"%1\" is full and no job has completed for %2 s"),
                           {name, std::to_string(seconds.count())}));
        }
        if (keepWaiting && !keepWaiting()) {
            return JobResult::Cancelled();
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, patience.longestPause);
    }
}

// Sends the job's one document; accepted when every byte was taken and the document closed.
JobResult SendDocument(ServerConnection& connection, const std::function<bool()>& giveUp,
                       const std::string& name, int job, const char* data, std::size_t count) {
    http_t* http = Begin(connection, giveUp);
    const http_status_t started =
        cupsStartDocument(http, name.c_str(), job, kPrintJobTitle, CUPS_FORMAT_RAW, 1);
    if (started != HTTP_STATUS_CONTINUE) {
        CheckAnswered(connection);
        return JobResult::Refused(RefusalReason(connection, giveUp, name));
    }
    const bool written = cupsWriteRequestData(http, data, count) == HTTP_STATUS_CONTINUE;
    // Finishing also reads the answer and so closes the request, written in full or not.
    const bool finished = Successful(cupsFinishDocument(http, name.c_str())) &&
                          httpGetStatus(http) != HTTP_STATUS_ERROR;
    if (written && finished) {
        return {};
    }
    CheckAnswered(connection);
    return JobResult::Refused(RefusalReason(connection, giveUp, name));
}

// The default destination as the client library sees it, asked on the connection.
std::string DefaultName(ServerConnection& connection, const std::function<bool()>& giveUp) {
    cups_dest_t* dest = cupsGetNamedDest(Begin(connection, giveUp), nullptr, nullptr);
    if (dest == nullptr) {
        CheckAnswered(connection);
        return {};
    }
    std::string name = dest->name ? dest->name : "";
    if (dest->instance != nullptr) {
        name += std::string("/") + dest->instance;  // lpoptions -d queue/instance
    }
    cupsFreeDests(1, dest);
    return name;
}

std::string NoDefaultReason(ServerConnection& connection, const std::function<bool()>& giveUp) {
    for (const char* variable : {"LPDEST", "PRINTER"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return FormatText(Tr("CupsPrinter", "%1 names no printer (\"%2\"; %3)"),
                              {variable, value, PrintersThereAre(connection, giveUp)});
        }
    }
    return Tr("CupsPrinter",
              "there is no default printer: choose a printer on the page \"Page\" of the "
              "settings (rivarad-print -d PRINTER) or make one the default with "
              "lpoptions -d PRINTER");
}

// The job on the connection; NoAnswer and failures of the library reach the caller.
JobResult SubmitOn(ServerConnection& connection, const std::string& name, const char* data,
                   std::size_t count, const SpoolerPatience& patience,
                   const KeepWaiting& keepWaiting, const std::function<bool()>& giveUp) {
    if (name.empty()) {
        return JobResult::Refused(NoDefaultReason(connection, giveUp));
    }
    // The queue is asked first, on the connection with its limit: the library's own lookup of
    // a destination that it cannot find goes on to a connection of its own without one.
    const std::string queue = name.substr(0, name.find('/'));
    const IppMessage attributes = PrinterAttributes(connection, giveUp, queue);
    if (attributes == nullptr) {
        return JobResult::Refused(RefusalReason(connection, giveUp, queue));
    }
    if (std::string offline = DeviceOffline(attributes.get(), queue); !offline.empty()) {
        return JobResult::Refused(offline);
    }
    const ChosenDestination destination(connection, giveUp, name);
    if (destination.Missing()) {
        return JobResult::Refused(NoSuchInstance(name));
    }
    int job = 0;
    JobResult created = CreateJob(connection, giveUp, destination, patience, keepWaiting, job);
    if (!created.Accepted()) {
        return created;
    }
    // A silent server (NoAnswer) gets no cancel, which would wait as long: a job created
    // without its whole document is never printed, and the scheduler drops it in time.
    JobResult sent = SendDocument(connection, giveUp, queue, job, data, count);
    if (!sent.Accepted()) {
        // A job without its whole document must not print a part of the line.
        cupsCancelJob2(Begin(connection, giveUp), queue.c_str(), job, 0);
    }
    return sent;
}

// The job's outcome for a request that got no answer.
JobResult Unanswered(const NoAnswer& silence, const ServerConnection& connection) {
    if (silence.silence == Silence::Cancelled) {
        return JobResult::Cancelled();
    }
    return JobResult::Refused(SilenceReason(silence.silence, connection));
}

JobResult Submitted(ServerConnection& connection, const std::string& name, const char* data,
                    std::size_t count, const SpoolerPatience& patience,
                    const KeepWaiting& keepWaiting, const std::function<bool()>& giveUp) {
    try {
        return SubmitOn(connection, name, data, count, patience, keepWaiting, giveUp);
    } catch (const NoAnswer& silence) {
        return Unanswered(silence, connection);
    } catch (const std::exception& error) {
        return JobResult::Refused(error.what());
    } catch (...) {
        return JobResult::Refused(Tr("CupsPrinter", "unknown failure"));
    }
}

}  // namespace

SpoolerPatience ProgramPatience() {
    SpoolerPatience patience;
    if (const char* limit = std::getenv("RIVARAD_TEST_ANSWER_LIMIT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(limit, &end, 10);
        if (end != limit && *end == '\0' && ms > 0) {
            patience.answerLimit = std::chrono::milliseconds(ms);
        }
    }
    return patience;
}

JobResult SubmitRawJob(const std::string& name, const char* data, std::size_t count,
                       const SpoolerPatience& patience, const KeepWaiting& keepWaiting,
                       const std::function<bool()>& giveUp) {
    ServerConnection connection(patience.answerLimit);
    return Submitted(connection, name, data, count, patience, keepWaiting, giveUp);
}

bool PrintRaw(const std::string& name, const char* data, std::size_t count,
              const SpoolerPatience& patience) {
    return SubmitRawJob(name, data, count, patience).Accepted();
}

std::string DefaultDestinationName() {
    ServerConnection connection(std::chrono::seconds(5));
    try {
        return DefaultName(connection, {});
    } catch (const NoAnswer&) {
        return {};
    }
}

std::vector<std::string> DestinationNames() {
    ServerConnection connection(std::chrono::seconds(5));
    try {
        return NamesOf(connection, {});
    } catch (const NoAnswer&) {
        return {};
    }
}

std::string NoDestinationReason() {
    ServerConnection connection(std::chrono::seconds(5));
    try {
        Begin(connection, {});
    } catch (const NoAnswer& silence) {
        return SilenceReason(silence.silence, connection);
    }
    return NoDefaultReason(connection, {});
}

std::string DestinationProblem(const std::string& given, const SpoolerPatience& patience,
                               const std::function<bool()>& cancelled) {
    ServerConnection connection(patience.answerLimit);
    try {
        const std::string name = given.empty() ? DefaultName(connection, cancelled) : given;
        if (name.empty()) {
            return NoDefaultReason(connection, cancelled);
        }
        // The queue first, as for a job.
        const std::string queue = name.substr(0, name.find('/'));
        const IppMessage attributes = PrinterAttributes(connection, cancelled, queue);
        if (attributes == nullptr) {
            return RefusalReason(connection, cancelled, queue);
        }
        ipp_attribute_t* accepting =
            ippFindAttribute(attributes.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        if (accepting != nullptr && !ippGetBoolean(accepting, 0)) {
            return StandingStill(attributes.get(), queue);
        }
        if (ChosenDestination(connection, cancelled, name).Missing()) {
            return NoSuchInstance(name);
        }
        return {};
    } catch (const NoAnswer& silence) {
        if (silence.silence == Silence::Cancelled) {
            throw PrintCancelled(
                Tr("CupsPrinter", "Print cancelled before any line was sent to the printer"));
        }
        return SilenceReason(silence.silence, connection);
    }
}

CupsPrinter::CupsPrinter() : CupsPrinter(SpoolerPatience{}) {}

CupsPrinter::CupsPrinter(SpoolerPatience patience, std::string destination)
    : patience_(patience), connection_(std::make_unique<ServerConnection>(patience.answerLimit)) {
    UseDestination(std::move(destination));
}

CupsPrinter::~CupsPrinter() = default;

JobResult CupsPrinter::SubmitJob(std::string_view bytes, const KeepWaiting& keepWaiting) {
    std::string name = Destination();
    if (name.empty()) {
        try {
            name = DefaultName(*connection_, GiveUp());
        } catch (const NoAnswer& silence) {
            return Unanswered(silence, *connection_);
        }
    }
    return Submitted(*connection_, name, bytes.data(), bytes.size(), patience_, keepWaiting,
                     GiveUp());
}

void CupsPrinter::CheckDestination(const std::function<bool()>& cancelled) {
    if (std::string problem = DestinationProblem(Destination(), patience_, cancelled);
        !problem.empty()) {
        throw std::runtime_error(problem);
    }
}

}  // namespace rivarad
