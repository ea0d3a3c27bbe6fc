#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivarad {

// Where the lines of the print file go: one job per call, the bytes unchanged and in one piece.
// Failures are silent: the caller goes on with its next job.
class RawPrinter {
  public:
    virtual ~RawPrinter() = default;
    virtual void PrintToDefaultPrinter(std::string_view bytes) = 0;
    // The destination of the jobs that follow; empty for the default destination.
    void UseDestination(std::string name) { destination_ = std::move(name); }
    const std::string& Destination() const { return destination_; }

  private:
    std::string destination_;
};

// Keeps every job in memory, in order: for tests, the preview and output to a pipe.
class RecordingPrinter : public RawPrinter {
  public:
    void PrintToDefaultPrinter(std::string_view bytes) override { jobs.emplace_back(bytes); }
    std::vector<std::string> jobs;
};

}  // namespace rivarad
