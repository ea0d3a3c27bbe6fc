#pragma once

// Whole processes as a user starts them, timed side by side in one run: rivarad-print cold
// (starting its own headless office) against the office's own `soffice --convert-to csv` of the
// same workbook, a batch of small workbooks in one run of each, and the calls of a script on a
// kept office. Every figure is the median of its rounds.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rivarad::bench {

// The median of the figures (0 for none).
double Median(std::vector<double> figures);

// What one whole process took.
struct ProcessRun {
    double seconds = 0;
    long peakKiB = 0;  // the peak resident memory of that process alone (not of its office)
    int status = -1;
};

// Runs args with this environment and env on top, its standard output into out (/dev/null
// when empty), and measures it.
ProcessRun RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const std::filesystem::path& out = {});

// rivarad-print, started as a script starts it: a home, settings and office profile of its own
// in dir, no display, its own pipe for every cold run.
class PrintTool {
  public:
    PrintTool(std::string program, std::filesystem::path dir);
    // Takes a registry export into the tool's settings.
    void Import(const std::string& registryExport);
    // One run; cold: on a pipe no office listens on, ending its office with it; else on the
    // tool's shared pipe with the office kept for keepSeconds.
    ProcessRun Run(std::vector<std::string> args, bool cold, int keepSeconds = 0,
                   const std::filesystem::path& out = {});
    // Ends the office kept on the shared pipe.
    void EndOffice();

  private:
    std::vector<std::string> Environment(int keepSeconds) const;

    std::string program_;
    std::filesystem::path dir_;
    int runs_ = 0;
};

// The office's own conversion to CSV as a user runs it: one soffice process for the files,
// headless, with a profile of its own in dir (made by a first run that is not timed).
class OfficeConversion {
  public:
    explicit OfficeConversion(std::filesystem::path dir);
    ProcessRun Run(const std::vector<std::string>& files);

  private:
    std::filesystem::path dir_;
};

}  // namespace rivarad::bench
