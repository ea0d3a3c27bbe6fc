/*
 * Runs a print scheduler for a test through an external command and points this process at it
 * through environment variables. The constructor starts it and applies the printed export and
 * unset lines, saving each old value; the destructor stops it and puts the values back. In
 * between, tests read captured jobs from files and ask the scheduler through libcups what is still
 * active. The environment belongs to the whole process, so overlapping instances must end in
 * reverse order of their start.
 */
#include "private_cupsd.h"

#include <cups/cups.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace rivarad::testing {
namespace {

// Marks a variable that did not exist, which must be told apart from one set to an empty text when
// restoring.
const char kUnset[] = "\x01unset";

// Makes one shell word of any text: a quote inside closes the quoting, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace

PrivateCupsd::PrivateCupsd() : PrivateCupsd(Options{}) {}

PrivateCupsd::PrivateCupsd(Options options) {
    // A failed start throws here, before any variable has been changed.
    const std::string exports =
        Run({"start", dir_, "--max-jobs", std::to_string(options.maxJobs), "--delay",
             std::to_string(options.acceptDelay), "--owner", std::to_string(getpid())});
    // Lines of the form: export NAME='value'   or   unset NAME NAME...
    std::istringstream lines(exports);
    std::string line;
    auto save = [this](const std::string& name) {
        const char* old = std::getenv(name.c_str());
        savedEnv_.emplace_back(name, old ? old : kUnset);
    };
    while (std::getline(lines, line)) {
        if (line.rfind("export ", 0) == 0) {
            auto eq = line.find('=');
            std::string name = line.substr(7, eq - 7);
            std::string value = line.substr(eq + 1);
            if (value.size() >= 2 && value.front() == '\'')
                value = value.substr(1, value.size() - 2);
            // Saved before the change, or the old value would be lost.
            save(name);
            setenv(name.c_str(), value.c_str(), 1);
        } else if (line.rfind("unset ", 0) == 0) {
            std::istringstream names(line.substr(6));
            std::string name;
            while (names >> name) {
                save(name);
                unsetenv(name.c_str());
            }
        }
    }
    cupsSetServer(nullptr);  // forget a server chosen before
}

PrivateCupsd::~PrivateCupsd() {
    // An exception leaving a destructor would end the test process; swallowing it also lets the
    // environment be restored when the stop fails.
    try {
        Run({"stop", dir_});
    } catch (...) {
    }
    // Backwards, so that for a name saved twice the oldest value is written last and wins.
    for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
        if (it->second == kUnset)
            unsetenv(it->first.c_str());
        else
            setenv(it->first.c_str(), it->second.c_str(), 1);
    }
    // Done after the restore, so that libcups picks its default server from the restored
    // variables.
    cupsSetServer(nullptr);
}

// popen hands the text to a shell, hence the quoting of each argument. Only standard output is
// returned; a non-zero exit or death by a signal throws.
std::string PrivateCupsd::Run(const std::vector<std::string>& args) const {
    std::string command = Quote(RIVARAD_PRIVATE_CUPSD);
    for (const auto& arg : args)
        command += " " + Quote(arg);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[4096];
    std::size_t n;
    // Reading ends when the last holder of the pipe closes it, so a process the command leaves
    // running must not keep its standard output.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command);
    return out;
}

std::string PrivateCupsd::CaptureDir(const std::string& queue) const {
    return queue == kDefaultQueue ? dir_ + "/jobs" : dir_ + "/jobs-" + queue;
}

void PrivateCupsd::AddQueue(const std::string& queue, double acceptDelay) {
    Run({"add-queue", dir_, queue, "--delay", std::to_string(acceptDelay)});
}

std::vector<std::string> PrivateCupsd::Jobs(const std::string& queue) const {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code given, a directory that cannot be opened yields no entries instead of
    // throwing, so the list is empty.
    for (const auto& entry : fs::directory_iterator(CaptureDir(queue), ec)) {
        if (entry.path().extension() == ".job")
            files.push_back(entry.path());
    }
    // Directory order is arbitrary; jobs are returned in the order of their file names compared as
    // text.
    std::sort(files.begin(), files.end());
    std::vector<std::string> jobs;
    for (const auto& file : files)
        jobs.push_back(ReadAll(file));
    return jobs;
}

std::vector<std::string> PrivateCupsd::WaitForFirstJobs(std::size_t count, const std::string& queue,
                                                        std::chrono::milliseconds timeout) const {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A timeout is not an error: the caller gets what has arrived, which may be fewer jobs than
    // count, or more.
    while (Jobs(queue).size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return Jobs(queue);
}

std::vector<std::string> PrivateCupsd::WaitForJobs(std::size_t count, const std::string& queue,
                                                   std::chrono::milliseconds timeout) const {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    WaitForFirstJobs(count, queue, timeout);
    // A surplus job is one the scheduler still holds or sends: wait until it holds none.
    const auto now = std::chrono::steady_clock::now();
    // The idle wait gets the time left, but at least 5 s. With a timeout of 10 s, jobs seen after
    // 2 s leave 8 s, and jobs seen after 9 s still leave 5 s, so the total can exceed the timeout.
    WaitUntilIdle(queue, std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::max(deadline - now, std::chrono::steady_clock::duration(5s))));
    return Jobs(queue);
}

bool PrivateCupsd::WaitUntilIdle(const std::string& queue,
                                 std::chrono::milliseconds timeout) const {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The queue is checked before the clock, so an idle queue gives true even with a timeout of
    // zero.
    while (ActiveJobs(queue) > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

int PrivateCupsd::ActiveJobs(const std::string& queue) const {
    // A stopped queue keeps its pending jobs for good: only a job being sent counts there.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    const char* state = dest != nullptr
                            ? cupsGetOption("printer-state", dest->num_options, dest->options)
                            : nullptr;
    // Must be worked out before cupsFreeDests, as state points into the options of dest. An
    // unknown queue counts as not stopped.
    const bool stopped = state != nullptr && std::string(state) == "5";
    cupsFreeDests(1, dest);
    cups_job_t* jobs = nullptr;
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    int active = 0;
    for (int i = 0; i < count; ++i) {
        // With three jobs pending and one processing, a stopped queue gives 1 and a running one 4.
        if (!stopped || jobs[i].state == IPP_JSTATE_PROCESSING)
            ++active;
    }
    cupsFreeJobs(count, jobs);
    return active;
}

std::vector<std::string> PrivateCupsd::JobTitles(const std::string& queue) const {
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<std::pair<int, std::string>> byId;
    // Titles are copied before cupsFreeJobs releases them, and a missing one becomes empty, as a
    // std::string cannot be made from null. Sorting by id then gives the order in which the
    // scheduler numbered the jobs.
    for (int i = 0; i < count; ++i)
        byId.emplace_back(jobs[i].id, jobs[i].title ? jobs[i].title : "");
    cupsFreeJobs(count, jobs);
    std::sort(byId.begin(), byId.end());
    std::vector<std::string> titles;
    for (auto& [id, title] : byId)
        titles.push_back(std::move(title));
    return titles;
}

}  // namespace rivarad::testing
