// rivarad-printer-app-bench: whether the printer application keeps its speed. A print of 1006
// one-line jobs, as Rivarad sends a 1006-line print, goes through Rivarad's CupsPrinter to a raw
// queue of a private cupsd and to a queue made with "lpadmin -m everywhere" on the printer
// application (printing over socket:// to a capture printer): first on a new application, then
// after 3,000 earlier jobs sent to it straight over IPP. Each print is timed from its first job
// to its last line at the device; the goal is at most 1.5 x the raw queue's time, both times.
// The history the application keeps at the end is reported beside its limit.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cups_printer.h"
#include "private_cupsd.h"
#include "private_printer_app.h"
#include "test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> PrintLines(int count, const std::string& tag) {
    std::vector<std::string> jobs;
    for (int i = 1; i <= count; ++i)
        jobs.push_back(" " + tag + " line " + std::to_string(i) + " \xa0\xa1\xa2\r\n");
    return jobs;
}

// The lines that reached a capture printer: the application may send queued jobs over one
// connection, so lines count, not connections.
std::size_t LinesAt(const testing::CapturePrinter& device) {
    std::size_t lines = 0;
    for (const std::string& job : device.Jobs())
        lines += static_cast<std::size_t>(std::count(job.begin(), job.end(), '\n'));
    return lines;
}

void WaitForLines(const testing::CapturePrinter& device, std::size_t lines) {
    const auto end = Clock::now() + 600s;
    while (LinesAt(device) < lines) {
        if (Clock::now() > end)
            throw std::runtime_error("the printer application's device got " +
                                     std::to_string(LinesAt(device)) + " of " +
                                     std::to_string(lines) + " lines");
        std::this_thread::sleep_for(20ms);
    }
}

// Sends the jobs one after the other as Rivarad's print does and waits until arrived says the
// device holds them; the seconds from the first job to then.
template <typename Arrived>
double Print(const std::string& queue, const std::vector<std::string>& jobs, Arrived arrived) {
    CupsPrinter printer(SpoolerPatience{}, queue);
    const auto start = Clock::now();
    for (const std::string& job : jobs) {
        const JobResult result = printer.SubmitJob(job);
        if (!result.Accepted())
            throw std::runtime_error("the queue " + queue + " refused a job: " + result.reason);
    }
    arrived();
    return SecondsSince(start);
}

// Jobs sent straight to the application over IPP, one request after the other.
void SendEarlierJobs(const testing::PrivatePrinterApp& app, const fs::path& dir, int count) {
    const fs::path file = dir / "earlier.prn";
    testing::WriteAll(file, "earlier job\r\n");
    std::string test;
    for (int i = 0; i < count; ++i)
        test += R"({
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name bench
  ATTR mimeMediaType document-format application/vnd.cups-raw
  FILE )" + file.string() +
                R"(
  STATUS successful-ok
}
)";
    const std::string out = app.IppTool(test);
    if (out.find("[FAIL]") != std::string::npos)
        throw std::runtime_error("an earlier job was refused: " + out.substr(0, 2000));
}

int CompletedJobs(const testing::PrivatePrinterApp& app) {
    const std::string out = app.IppTool(R"({
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs completed
  ATTR keyword requested-attributes job-id
  STATUS successful-ok
})");
    int count = 0;
    for (std::size_t at = out.find("job-id (integer)"); at != std::string::npos;
         at = out.find("job-id (integer)", at + 1))
        ++count;
    return count;
}

int Bench(int argc, char* argv[]) {
    int lines = 1006, earlier = 3000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--lines")
            lines = std::stoi(argv[i + 1]);
        else if (arg == "--earlier")
            earlier = std::stoi(argv[i + 1]);
        else
            throw std::runtime_error("usage: rivarad-printer-app-bench [--lines N] [--earlier N]");
    }
    testing::PrivateCupsd cupsd(testing::PrivateCupsd::Options{5000, 0.0});
    testing::TempDir dir("rivarad-printer-app-bench.");

    std::cerr << "rivarad-printer-app-bench: " << lines << " jobs through a raw queue\n";
    cupsd.AddQueue("steady-raw");
    const std::vector<std::string> rawJobs = PrintLines(lines, "raw");
    const double raw = Print("steady-raw", rawJobs, [&] {
        cupsd.WaitForFirstJobs(rawJobs.size(), "steady-raw", std::chrono::seconds(600));
    });

    testing::CapturePrinter device(dir.Path() / "device");
    testing::PrivatePrinterApp app(dir.Path() / "app");
    app.AddPrinter(device.port());
    app.MakeEverywhereQueue("steady-app");
    std::cerr << "rivarad-printer-app-bench: " << lines << " jobs through the application\n";
    const double first = Print("steady-app", PrintLines(lines, "first"),
                               [&] { WaitForLines(device, static_cast<std::size_t>(lines)); });
    std::cerr << "rivarad-printer-app-bench: " << earlier << " earlier jobs over IPP\n";
    SendEarlierJobs(app, dir.Path(), earlier);
    WaitForLines(device, static_cast<std::size_t>(lines + earlier));
    const int keptBefore = CompletedJobs(app);
    std::cerr << "rivarad-printer-app-bench: " << lines << " jobs through the application again\n";
    const double again = Print("steady-app", PrintLines(lines, "again"), [&] {
        WaitForLines(device, static_cast<std::size_t>(2 * lines + earlier));
    });
    const int keptAfter = CompletedJobs(app);

    auto verdict = [](bool met) { return met ? "met" : "NOT MET"; };
    std::printf("%d one-line jobs, from the first job to the last line at the device:\n", lines);
    std::printf("  raw queue:                           %7.2f s\n", raw);
    std::printf("  printer application, new:            %7.2f s (%.2f x raw): %s\n", first,
                first / raw, verdict(first <= 1.5 * raw));
    std::printf("  printer application, %d jobs later: %7.2f s (%.2f x raw): %s\n", earlier, again,
                again / raw, verdict(again <= 1.5 * raw));
    std::printf(
        "  finished jobs kept: %d before the second print, %d after it (limit 100, and "
        "those of the last minute)\n",
        keptBefore, keptAfter);
    return 0;
}

}  // namespace
}  // namespace rivarad

int main(int argc, char* argv[]) {
    try {
        return rivarad::Bench(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "rivarad-printer-app-bench: " << error.what() << "\n";
        return 1;
    }
}
