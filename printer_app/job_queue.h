#pragma once

// The printer's queue as users expect it and as PAPPL 1.3 does not keep it on its own: every job
// printed once, the oldest first.
//
// PAPPL starts the first pending job of a list sorted newest first, and a job that two clients'
// requests find pending before its thread has begun is started twice. So the jobs that wait
// behind the one printing are held, all but the oldest, and released one by one; and a second
// thread that PAPPL starts for a job already claimed prints nothing. A Create-Job whose document
// never comes is canceled after a time limit rather than waiting for ever, and finished jobs
// are trimmed to the printer's limit while new ones keep coming.

#include <pappl/pappl.h>

namespace rivarad::printer_app {

// Held in each print callback of a job, for its length.
class JobTurn {
  public:
    // Claims the job for this thread. A second thread for a claimed job waits until the first
    // is done with it and then, in a thread of PAPPL's job processing (jobThread), ends itself
    // so that PAPPL does not finish the job twice; elsewhere, or when PAPPL's state needs this
    // thread to end the job, the turn is a duplicate().
    JobTurn(pappl_job_t* job, bool jobThread);
    ~JobTurn();
    JobTurn(const JobTurn&) = delete;
    JobTurn& operator=(const JobTurn&) = delete;

    // This thread must not print the job: the first one printed it, with result().
    bool duplicate() const { return duplicate_; }
    bool result() const { return result_; }
    // The outcome of this thread's print, for a duplicate to report.
    void SetResult(bool printed) { printed_ = printed; }

  private:
    pappl_job_t* job_;
    bool duplicate_ = false;
    bool result_ = false;
    bool printed_ = false;
};

// A job that the state file brought back, held until its turn.
void RememberHeldJob(int printerId, int jobId);

// Seconds that a job created without its document waits for it (-o document-timeout).
void SetDocumentTimeout(int seconds);

// The timer of the queues, every second: releases the oldest held job of an idle printer,
// cancels the jobs whose document did not come, and keeps the job history trimmed.
bool ServeQueues(pappl_system_t* system, void* data);

}  // namespace rivarad::printer_app
