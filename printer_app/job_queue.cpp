/*
 * Keeps a table of claimed and held jobs under one mutex, so that one thread prints a job and
 * waiting jobs go out by ascending id. A JobTurn claims its job on construction; its destruction
 * records the outcome, wakes the threads waiting on it and rearranges the jobs behind. ServeQueues
 * covers what no finishing job triggers: it releases a held job on an idle printer, cancels jobs
 * left without a document and drops old claims.
 */
#include "job_queue.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rivarad::printer_app {
namespace {

using namespace std::chrono_literals;
using JobKey = std::pair<int, int>;  // printer id, job id (ids count per printer)

// Written by the thread that made the claim and read by its duplicates. It outlives the turn, so a
// thread that starts late still finds the job taken.
struct Claim {
    pid_t thread = 0;
    bool done = false;
    bool printed = false;
    std::time_t finished = 0;
};

struct Queues {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<JobKey, Claim> claims;
    std::set<JobKey> held;  // held by this code, not by a user
    int documentTimeout = 300;
};

Queues& TheQueues() {
    static Queues queues;
    return queues;
}

JobKey KeyOf(pappl_job_t* job) {
    return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}

// The kernel's thread id, since that is the name ThreadAlive looks up under /proc/self/task.
pid_t ThisThread() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

bool ThreadAlive(pid_t thread) {
    struct stat st {};
    return stat(("/proc/self/task/" + std::to_string(thread)).c_str(), &st) == 0;
}

bool Finished(pappl_job_t* job) {
    // The IPP states canceled, aborted and completed have the highest values, so one comparison
    // covers all three.
    return papplJobGetState(job) >= IPP_JSTATE_CANCELED;
}

struct JobInfo {
    pappl_job_t* job;
    int id;
    ipp_jstate_t state;
    bool hasDocument;
    std::time_t created;
};

void CollectJob(pappl_job_t* job, void* data) {
    static_cast<std::vector<JobInfo>*>(data)->push_back(
        {job, papplJobGetID(job), papplJobGetState(job), papplJobGetFilename(job) != nullptr,
         papplJobGetTimeCreated(job)});
}

std::vector<JobInfo> ActiveJobs(pappl_printer_t* printer) {
    std::vector<JobInfo> jobs;
    papplPrinterIterateActiveJobs(printer, CollectJob, &jobs, 1, 0);
    std::sort(jobs.begin(), jobs.end(),
              [](const JobInfo& a, const JobInfo& b) { return a.id < b.id; });
    return jobs;
}

// The jobs behind the one printing: the oldest of those waiting (pending, or held by this code)
// pending, all others held, so that PAPPL's pick of a pending job is the oldest.
void KeepJobsInOrder(pappl_printer_t* printer, pappl_job_t* current) {
    const int printerId = papplPrinterGetID(printer);
    std::vector<pappl_job_t*> release, hold;
    {
        std::lock_guard lock(TheQueues().mutex);
        bool first = true;
        for (const JobInfo& info : ActiveJobs(printer)) {
            const bool ours = TheQueues().held.count({printerId, info.id}) != 0;
            const bool waiting =
                info.state == IPP_JSTATE_PENDING || (info.state == IPP_JSTATE_HELD && ours);
            // A job without its document does not count as the first, or it would keep complete
            // jobs behind it held. Jobs held by a user are not waiting either and stay as they
            // are.
            if (info.job == current || !waiting || !info.hasDocument)
                continue;
            // With job 5 held by this code and 6 and 7 pending, 5 is released and the other two
            // are held. Were 5 pending already, it would be left alone.
            if (first && info.state == IPP_JSTATE_HELD)
                release.push_back(info.job);
            if (!first && info.state == IPP_JSTATE_PENDING)
                hold.push_back(info.job);
            first = false;
        }
        for (pappl_job_t* job : release)
            TheQueues().held.erase(KeyOf(job));
        for (pappl_job_t* job : hold)
            TheQueues().held.insert(KeyOf(job));
    }
    // Holding comes before releasing, so that the newer jobs are put back before the oldest
    // becomes pending. Both happen after the mutex is free.
    for (pappl_job_t* job : hold)
        papplJobHold(job, nullptr, nullptr, 0);
    for (pappl_job_t* job : release)
        papplJobRelease(job, nullptr);
}

void ServePrinter(pappl_printer_t* printer, void*) {
    // PAPPL trims the history only up to a job finished in the last minute, which is always the
    // newest while jobs keep coming, unless it keeps a preserved job: then it looks at them all.
    if (papplPrinterGetMaxPreservedJobs(printer) != 1)
        papplPrinterSetMaxPreservedJobs(printer, 1);
    const std::vector<JobInfo> jobs = ActiveJobs(printer);
    const int printerId = papplPrinterGetID(printer);
    const std::time_t now = std::time(nullptr);
    bool busy = false;
    pappl_job_t* next = nullptr;
    std::vector<pappl_job_t*> expired;
    {
        std::lock_guard lock(TheQueues().mutex);
        for (const JobInfo& info : jobs) {
            const bool ours = TheQueues().held.count({printerId, info.id}) != 0;
            busy = busy || info.state == IPP_JSTATE_PENDING || info.state == IPP_JSTATE_PROCESSING;
            if (next == nullptr && ours && info.state == IPP_JSTATE_HELD && info.hasDocument)
                next = info.job;
            // With a limit of 300 seconds, a job created at 1000 is still kept at 1300 and expires
            // at 1301.
            if (!ours && !info.hasDocument && info.state == IPP_JSTATE_HELD &&
                now - info.created > TheQueues().documentTimeout)
                expired.push_back(info.job);
        }
        if (!busy && next != nullptr)
            TheQueues().held.erase(KeyOf(next));
        // Claims of jobs finished long ago are of no more use.
        for (auto it = TheQueues().claims.begin(); it != TheQueues().claims.end();)
            it = it->second.done && now - it->second.finished > 600 ? TheQueues().claims.erase(it)
                                                                    : std::next(it);
    }
    for (pappl_job_t* job : expired) {
        papplJobSetMessage(job, "No document came for the job within %d seconds",
                           TheQueues().documentTimeout);
        papplJobCancel(job);
    }
    if (!busy && next != nullptr)
        papplJobRelease(next, nullptr);
}

}  // namespace

JobTurn::JobTurn(pappl_job_t* job, bool jobThread) : job_(job) {
    Queues& queues = TheQueues();
    std::unique_lock lock(queues.mutex);
    // Looking and inserting are one step under the lock, so of two threads arriving together
    // exactly one sees added as true.
    auto [it, added] = queues.claims.try_emplace(KeyOf(job));
    if (added) {
        it->second.thread = ThisThread();
        return;
    }
    // A second thread for this job: the first one prints it.
    queues.changed.wait(lock, [&] { return it->second.done; });
    // Copied while the lock is held, as ServePrinter may erase the claim later.
    const Claim claim = it->second;
    lock.unlock();
    // A claim that is done only means the printing is over; the job itself may still have to reach
    // a final state. This waits up to about 30 seconds for that (3000 times 10 ms), and stops
    // early when the first thread is gone.
    for (int i = 0; i < 3000 && !Finished(job) && ThreadAlive(claim.thread); ++i)
        std::this_thread::sleep_for(10ms);
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Started a second time; printed once only.");
    if (jobThread && Finished(job))
        pthread_exit(nullptr);  // PAPPL finished the job in the first thread
    duplicate_ = true;
    result_ = claim.printed;
}

JobTurn::~JobTurn() {
    if (duplicate_)
        return;
    {
        std::lock_guard lock(TheQueues().mutex);
        Claim& claim = TheQueues().claims[KeyOf(job_)];
        claim.done = true;
        // Stays false when SetResult was not called, so duplicates then report a failed print.
        claim.printed = printed_;
        claim.finished = std::time(nullptr);
    }
    TheQueues().changed.notify_all();
    // Called after the block above because it locks the same mutex, which a thread cannot lock
    // twice. The job itself is passed to be skipped, as it may still be on the active list.
    KeepJobsInOrder(papplJobGetPrinter(job_), job_);
}

void RememberHeldJob(int printerId, int jobId) {
    std::lock_guard lock(TheQueues().mutex);
    TheQueues().held.insert({printerId, jobId});
}

void SetDocumentTimeout(int seconds) {
    std::lock_guard lock(TheQueues().mutex);
    TheQueues().documentTimeout = seconds;
}

bool ServeQueues(pappl_system_t* system, void*) {
    papplSystemIteratePrinters(system, ServePrinter, nullptr);
    return true;
}

}  // namespace rivarad::printer_app
