// The printer application's jobs on real parts: the application on a loopback port, a capture
// printer over socket://, ipptool as the client. A device that resets the connection in the
// middle of a job gets the whole job again; a second instance on the same state folder is
// refused; a PWG raster prints as the bit-image bytes of its dots; two senders at once get every
// job printed once; a restart with jobs waiting for the device prints them in their order; a
// job created without its document is canceled after the time limit.
#include <cups/raster.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "private_printer_app.h"
#include "test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CapturePrinter;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PrivatePrinterApp;
using testing::ShellOutput;

std::string PrintJob(const std::string& format) {
    return R"({
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name rivarad
  ATTR mimeMediaType document-format )" +
           format + R"(
  FILE $filename
  STATUS successful-ok
})";
}

const char* const kStateReasons = R"({
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes printer-state-reasons,document-format-supported,pwg-raster-document-resolution-supported
  STATUS successful-ok
})";

// The device resets the connection after 128 KiB of a 24 MB job (more than the socket buffers
// hold): the job is printed again from its start on a new connection, whole, and the printer is not
// left offline.
TEST(PrinterAppJobs, DroppedJobArrivesWholeAgain) {
    TempDir dir("rivarad-printer-app.");
    CapturePrinter device(dir / "device", 0, 131072);
    PrivatePrinterApp app(dir / "app");
    app.AddPrinter(device.port());
    std::string job;
    for (int i = 0; job.size() < 24000000; ++i)
        job += "line " + std::to_string(i) + " \x01\xff\r\n";
    testing::WriteAll(dir / "big.prn", job);
    ASSERT_THAT(app.IppTool(PrintJob("application/vnd.cups-raw"),
                            "-f '" + (dir / "big.prn").string() + "'"),
                HasSubstr("successful-ok"));
    const std::vector<std::string> jobs = device.WaitForJobs(1, 60s);
    ASSERT_EQ(jobs.size(), 1u) << app.Log();
    EXPECT_EQ(jobs[0].size(), job.size());
    EXPECT_TRUE(jobs[0] == job);
    EXPECT_EQ(testing::ReadAll(dir / "device" / "dropped").size(), 131072u);
    std::this_thread::sleep_for(1500ms);
    EXPECT_THAT(app.IppTool(kStateReasons), HasSubstr("printer-state-reasons (keyword) = none"));
}

// A second server on the same state folder does not start and names the first one.
TEST(PrinterAppJobs, SecondInstanceIsRefused) {
    TempDir dir("rivarad-printer-app.");
    PrivatePrinterApp app(dir / "app");
    int status = 0;
    const std::string out =
        ShellOutput(testing::PrinterAppExecutable() + " server -o state-directory='" +
                        (dir / "app" / "state").string() +
                        "' -o server-port=" + std::to_string(testing::FreeLoopbackPort()) +
                        " -o listen-hostname=127.0.0.1 -o server-options=no-tls",
                    &status, std::chrono::seconds(20));
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 124) << "the second instance kept running";
    const std::string pid = testing::ReadAll(dir / "app" / "state" / "rivarad-printer-app.lock");
    EXPECT_THAT(out, HasSubstr("is in use by another rivarad-printer-app, process " +
                               pid.substr(0, pid.find('\n'))));
}

// A tiny PWG raster page at 120x72 dpi: the device gets ESC @, one ESC * 1 band for the rows with
// dots, and a form feed. The expected bytes are built here from the dots.
TEST(PrinterAppJobs, PwgRasterPrintsAsBitImage) {
    TempDir dir("rivarad-printer-app.");
    CapturePrinter device(dir / "device");
    PrivatePrinterApp app(dir / "app");
    app.AddPrinter(device.port());
    const std::string attributes = app.IppTool(kStateReasons);
    EXPECT_THAT(attributes, HasSubstr("image/pwg-raster"));
    EXPECT_THAT(attributes, HasSubstr("pwg-raster-document-resolution-supported (1setOf "
                                      "resolution) = 60x72dpi,120x72dpi,180dpi"));

    cups_page_header2_t header;
    ASSERT_TRUE(cupsRasterInitPWGHeader(&header, pwgMediaForPWG("iso_a4_210x297mm"), "black_1", 120,
                                        72, "one-sided", nullptr));
    const fs::path file = dir / "page.pwg";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    ASSERT_TRUE(cupsRasterWriteHeader2(raster, &header));
    // Dots: a diagonal of 6 and a bar of 3 on row 2.
    std::vector<std::vector<bool>> dots(8, std::vector<bool>(header.cupsWidth, false));
    for (int i = 0; i < 6; ++i)
        dots[i][static_cast<std::size_t>(i * 2)] = true;
    for (int x = 20; x < 23; ++x)
        dots[2][static_cast<std::size_t>(x)] = true;
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
        std::vector<unsigned char> row(header.cupsBytesPerLine, 0);
        for (unsigned x = 0; y < dots.size() && x < header.cupsWidth; ++x)
            if (dots[y][x])
                row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        cupsRasterWritePixels(raster, row.data(), header.cupsBytesPerLine);
    }
    cupsRasterClose(raster);
    close(fd);
    ASSERT_THAT(app.IppTool(PrintJob("image/pwg-raster"), "-f '" + file.string() + "'"),
                HasSubstr("successful-ok"));

    std::string expected = "\x1b@\x1b*\x01";
    expected += static_cast<char>(23);
    expected += '\0';
    for (std::size_t x = 0; x < 23; ++x) {
        int column = 0;
        for (std::size_t y = 0; y < 8; ++y)
            column |= dots[y][x] ? 0x80 >> y : 0;
        expected += static_cast<char>(column);
    }
    expected += "\r\f";
    const std::vector<std::string> jobs = device.WaitForJobs(1, 60s);
    ASSERT_EQ(jobs.size(), 1u) << app.Log();
    EXPECT_EQ(jobs[0], expected);
}

// Two ipptool clients send 200 jobs each at the same time, each request right after the answer
// to the one before: every job reaches the device once and whole.
TEST(PrinterAppJobs, TwoSendersEachJobPrintedOnce) {
    TempDir dir("rivarad-printer-app.");
    CapturePrinter device(dir / "device");
    PrivatePrinterApp app(dir / "app");
    app.AddPrinter(device.port());
    constexpr int kJobs = 200;
    std::vector<std::thread> senders;
    for (int sender = 0; sender < 2; ++sender) {
        std::string test;
        for (int i = 0; i < kJobs; ++i) {
            const fs::path file =
                dir / ("job-" + std::to_string(sender) + "-" + std::to_string(i) + ".prn");
            testing::WriteAll(
                file, "sender " + std::to_string(sender) + " job " + std::to_string(i) + "\r\n");
            std::string one = PrintJob("application/vnd.cups-raw");
            one.replace(one.find("$filename"), 9, file.string());
            test += one + "\n";
        }
        const fs::path testFile = dir / ("sender-" + std::to_string(sender) + ".test");
        testing::WriteAll(testFile, test);
        senders.emplace_back([&app, testFile] {
            ShellOutput("ipptool -T 30 " + app.Uri() + " '" + testFile.string() + "'", nullptr,
                        std::chrono::seconds(300));
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    // PAPPL may send queued jobs over one connection: the lines of all connections count.
    std::map<std::string, int> seen;
    std::vector<std::vector<int>> order(2);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::size_t lines = 0;
    do {
        seen.clear();
        order.assign(2, {});
        lines = 0;
        std::this_thread::sleep_for(500ms);
        for (const std::string& job : device.Jobs()) {
            std::istringstream in(job);
            std::string line;
            while (std::getline(in, line)) {
                line = line.substr(0, line.find('\r'));
                ++seen[line];
                ++lines;
                int sender = 0, number = 0;
                if (std::sscanf(line.c_str(), "sender %d job %d", &sender, &number) == 2)
                    order[static_cast<std::size_t>(sender)].push_back(number);
            }
        }
    } while (lines < 2 * kJobs && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(2 * kJobs)) << app.Log().substr(0, 4000);
    for (const auto& [line, times] : seen)
        EXPECT_EQ(times, 1) << line;
    for (const std::vector<int>& numbers : order)
        EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kJobs));
}

// Three jobs wait for a device that does not answer; SIGTERM ends the application within
// seconds; after the start the device gets them in the order sent and none is left processing.
TEST(PrinterAppJobs, RestartKeepsWaitingJobsInOrder) {
    TempDir dir("rivarad-printer-app.");
    const int devicePort = testing::FreeLoopbackPort();
    PrivatePrinterApp app(dir / "app");
    app.AddPrinter(devicePort);
    std::string test;
    for (const char* name : {"first", "second", "third"}) {
        const fs::path file = dir / (std::string(name) + ".prn");
        testing::WriteAll(file, std::string(name) + "\r\n");
        std::string one = PrintJob("application/vnd.cups-raw");
        one.replace(one.find("$filename"), 9, file.string());
        test += one + "\n";
    }
    ASSERT_THAT(app.IppTool(test), Not(HasSubstr("FAIL")));
    std::this_thread::sleep_for(2s);  // the first one is trying to open the device
    const auto stopping = std::chrono::steady_clock::now();
    app.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 10s);
    EXPECT_THAT(app.Log(), HasSubstr("Ended."));

    CapturePrinter device(dir / "device", devicePort, 0);
    app.Start();
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (printed.size() < 21 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        printed.clear();
        for (const std::string& job : device.Jobs())
            printed += job;
    }
    EXPECT_EQ(printed, "first\r\nsecond\r\nthird\r\n") << app.Log();
    std::this_thread::sleep_for(1s);
    const std::string jobs = app.IppTool(R"({
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs not-completed
  ATTR keyword requested-attributes job-id,job-state
  STATUS successful-ok
})");
    EXPECT_THAT(jobs, Not(HasSubstr("job-state (enum)"))) << jobs;
}

// A Create-Job whose document never comes is canceled after the limit (here two seconds), and
// the job after it prints.
TEST(PrinterAppJobs, JobWithoutDocumentEnds) {
    TempDir dir("rivarad-printer-app.");
    CapturePrinter device(dir / "device");
    PrivatePrinterApp app(dir / "app", {"document-timeout=2"});
    app.AddPrinter(device.port());
    const std::string created = app.IppTool(R"({
  OPERATION Create-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name rivarad
  STATUS successful-ok
  EXPECT job-id
}
{
  OPERATION Get-Job-Attributes
  DELAY 5
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name rivarad
  ATTR integer job-id $job-id
  ATTR keyword requested-attributes job-state
  STATUS successful-ok
})");
    EXPECT_THAT(created, HasSubstr("job-state (enum) = canceled")) << created;
    testing::WriteAll(dir / "after.prn", "after\r\n");
    ASSERT_THAT(app.IppTool(PrintJob("application/vnd.cups-raw"),
                            "-f '" + (dir / "after.prn").string() + "'"),
                HasSubstr("successful-ok"));
    const std::vector<std::string> jobs = device.WaitForJobs(1, 30s);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], "after\r\n");
}

}  // namespace
}  // namespace rivarad
