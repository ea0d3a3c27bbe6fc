#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rivarad {

// What became of one job.
struct JobResult {
    enum class Outcome { Accepted, Refused, Cancelled };
    Outcome outcome = Outcome::Accepted;
    std::string reason;  // why it was refused, as the spooler tells it

    bool Accepted() const { return outcome == Outcome::Accepted; }
    static JobResult Refused(std::string reason) { return {Outcome::Refused, std::move(reason)}; }
    static JobResult Cancelled() { return {Outcome::Cancelled, {}}; }
};

// Asked at every pause while a job waits for room in a full spooler; false gives up the wait
// (the job is then Cancelled).
using KeepWaiting = std::function<bool()>;

// Where the lines of the print file go: one job per call, the bytes unchanged and in one piece.
// The result says whether the spooler took the job; nothing is ever thrown for a refusal.
class RawPrinter {
  public:
    virtual ~RawPrinter() = default;
    virtual JobResult SubmitJob(std::string_view bytes, const KeepWaiting& keepWaiting = {}) = 0;
    // Checks, before anything is read for a print, that its jobs have somewhere to go: throws
    // with the reason (no such printer, no default one, a queue that rejects jobs, a server that
    // cannot be reached). cancelled is asked while the check waits for an answer. Printers that
    // keep their jobs themselves have nothing to check.
    virtual void CheckDestination(const std::function<bool()>& cancelled = {}) {
        static_cast<void>(cancelled);
    }
    // The destination of the jobs that follow; empty for the default destination.
    void UseDestination(std::string name) { destination_ = std::move(name); }
    const std::string& Destination() const { return destination_; }
    // Asked while a job waits for the spooler's answer: true gives the job up (Cancelled), so
    // that a print ends on request however long the spooler is silent. Set by a print's
    // submission for its length.
    void GiveUpWhen(std::function<bool()> cancelled) { giveUp_ = std::move(cancelled); }
    const std::function<bool()>& GiveUp() const { return giveUp_; }

  private:
    std::string destination_;
    std::function<bool()> giveUp_;
};

// Keeps every job in memory, in order: for tests, the preview and output to a pipe.
class RecordingPrinter : public RawPrinter {
  public:
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& = {}) override {
        jobs.emplace_back(bytes);
        return {};
    }
    std::vector<std::string> jobs;
};

}  // namespace rivarad
