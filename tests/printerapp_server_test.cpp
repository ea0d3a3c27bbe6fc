// rivarad-printer-app on a loopback port with a state directory of its own, printing to a
// capture server over socket://: its attributes through ipptool, a CUPS queue made with
// "lpadmin -m everywhere" that Rivarad prints to byte for byte as to a raw queue, a text file
// in CP866 pages, a printer that goes away in the middle of a print, and a restart.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "cups_printer.h"
#include "print_file.h"
#include "private_cupsd.h"
#include "test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::PrivateCupsd;

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    close(fd);
    return ntohs(addr.sin_port);
}

bool Listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return connected;
}

// Runs a shell command; its standard output, or the exit status in status.
std::string Output(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    const int code = pipe != nullptr ? pclose(pipe) : -1;
    if (status != nullptr)
        *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    return out;
}

// A process of its own group, ended with the object (and by the watchdog should the test die).
class Child {
  public:
    explicit Child(std::vector<std::string> args) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            std::vector<char*> argv = testing::Pointers(args);
            execv(argv[0], argv.data());
            _exit(127);
        }
        setpgid(pid_, pid_);
        watchdog_ = testing::StartWatchdog({pid_});
    }
    ~Child() { Stop(); }
    void Stop() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(50ms);
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        if (watchdog_ > 0) {
            kill(watchdog_, SIGKILL);
            waitpid(watchdog_, nullptr, 0);
            watchdog_ = 0;
        }
    }

  private:
    pid_t pid_ = 0;
    pid_t watchdog_ = 0;
};

// The capture printer of tests/cupsd: every connection's bytes as one job file, in order.
class CapturePrinter {
  public:
    explicit CapturePrinter(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir_ / "jobs");
        server_ = std::make_unique<Child>(std::vector<std::string>{
            "/usr/bin/python3", RIVARAD_SOURCE_DIR "/tests/cupsd/capture-server.py",
            (dir_ / "jobs").string(), (dir_ / "port").string()});
        for (int i = 0; i < 200 && !fs::exists(dir_ / "port"); ++i)
            std::this_thread::sleep_for(25ms);
        port_ = std::stoi(testing::ReadAll(dir_ / "port"));
    }
    int port() const { return port_; }
    void Stop() { server_->Stop(); }
    std::vector<std::string> Jobs() const {
        std::vector<std::string> names, jobs;
        for (const auto& entry : fs::directory_iterator(dir_ / "jobs"))
            if (entry.path().extension() == ".job")
                names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            jobs.push_back(testing::ReadAll(name));
        return jobs;
    }
    std::vector<std::string> WaitForJobs(std::size_t count) const {
        for (int i = 0; i < 600 && Jobs().size() < count; ++i)
            std::this_thread::sleep_for(50ms);
        return Jobs();
    }

  private:
    fs::path dir_;
    std::unique_ptr<Child> server_;
    int port_ = 0;
};

constexpr const char* kApp = RIVARAD_BUILD_DIR "/printer_app/rivarad-printer-app";
constexpr const char* kPrinter = "dotmatrix";

// The application with a state directory, a spool and a domain socket of its own.
class PrinterApp {
  public:
    explicit PrinterApp(const fs::path& dir) : dir_(dir), port_(FreePort()) {
        fs::create_directories(dir_ / "tmp");
        Start();
    }
    void Start() {
        server_ = std::make_unique<Child>(std::vector<std::string>{
            kApp, "server", "-o", "state-directory=" + (dir_ / "state").string(), "-o",
            "server-port=" + std::to_string(port_), "-o", "listen-hostname=127.0.0.1", "-o",
            "server-options=no-tls", "-o", "log-level=info", "-o",
            "log-file=" + (dir_ / "log").string()});
        for (int i = 0; i < 200; ++i) {
            if (Listening(port_))
                return;
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "the printer application did not start: " << testing::ReadAll(dir_ / "log");
    }
    void Stop() { server_->Stop(); }
    std::string SystemUri() const {
        return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/system";
    }
    // Adds the printer over IPP, as the web page does. (The sub-commands would talk to the
    // server through a domain socket that, for root, is the machine's one.)
    std::string AddPrinter(int devicePort) const {
        const fs::path file = dir_ / "create.test";
        testing::WriteAll(file, std::string(R"({
  OPERATION Create-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri $uri
  ATTR keyword printer-service-type print
  ATTR keyword smi55357-driver epson-escp
  ATTR uri smi55357-device-uri socket://127.0.0.1:)" +
                                            std::to_string(devicePort) + R"(
  GROUP printer-attributes-tag
  ATTR name printer-name )" + kPrinter + R"(
  STATUS successful-ok
})"));
        return Output("ipptool -tv " + SystemUri() + " '" + file.string() + "'");
    }
    std::string Uri() const {
        return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + kPrinter;
    }
    // Runs an ipptool test file written from text against the printer.
    std::string IppTool(const std::string& test, const std::string& extra = {}) const {
        const fs::path file = dir_ / "request.test";
        testing::WriteAll(file, test);
        return Output("ipptool -tv " + extra + " " + Uri() + " '" + file.string() + "'");
    }

  private:
    fs::path dir_;
    int port_;
    std::unique_ptr<Child> server_;
};

const char* const kGetAttributes = R"({
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes document-format-supported,code-page-default,code-page-supported,page-length-default,page-length-supported,setup-codes-default,printer-make-and-model,printer-state-reasons
  STATUS successful-ok
})";

std::string SetAttributes(const std::string& codePage, int pageLength, const std::string& setup) {
    return R"({
  OPERATION Set-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  GROUP printer-attributes-tag
  ATTR keyword code-page-default )" +
           codePage + R"(
  ATTR integer page-length-default )" +
           std::to_string(pageLength) + R"(
  ATTR text setup-codes-default ")" +
           setup + R"("
  STATUS successful-ok
})";
}

const char* const kPrintText = R"({
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name rivarad
  ATTR mimeMediaType document-format text/plain
  FILE $filename
  STATUS successful-ok
})";

class PrinterAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_THAT(app_.AddPrinter(device_.port()), HasSubstr("status-code = successful-ok"));
    }
    TempDir dir_{"rivarad-printer-app."};
    CapturePrinter device_{dir_ / "device"};
    PrinterApp app_{dir_ / "app"};
};

TEST_F(PrinterAppTest, OffersRawAndTextWithItsSettings) {
    const std::string attributes = app_.IppTool(kGetAttributes);
    EXPECT_THAT(attributes, HasSubstr("application/vnd.cups-raw"));
    EXPECT_THAT(attributes, HasSubstr("text/plain"));
    EXPECT_THAT(attributes, HasSubstr("Epson ESC/P character printer"));
    EXPECT_THAT(attributes, HasSubstr("code-page-supported (1setOf keyword) = cp437,cp720,cp737,"
                                      "cp775,cp850,cp852,cp857,cp862,cp866"));
    EXPECT_THAT(attributes, HasSubstr("page-length-supported (rangeOfInteger) = 0-255"));
    EXPECT_THAT(attributes, HasSubstr("page-length-default (integer) = 0"));
    EXPECT_THAT(attributes, HasSubstr("setup-codes-default (textWithoutLanguage) = \\\\015"));
    EXPECT_THAT(app_.IppTool(SetAttributes("cp866", 60, "ESC")), HasSubstr("successful-ok"));
    const std::string changed = app_.IppTool(kGetAttributes);
    EXPECT_THAT(changed, HasSubstr("code-page-default (keyword) = cp866"));
    EXPECT_THAT(changed, HasSubstr("page-length-default (integer) = 60"));
    EXPECT_THAT(changed, HasSubstr("setup-codes-default (textWithoutLanguage) = ESC"));
}

// A text file in UTF-8, as any program sends it, printed in CP866 pages with the start codes.
TEST_F(PrinterAppTest, TextFilePrintsInCodePagePages) {
    ASSERT_THAT(app_.IppTool(SetAttributes("cp866", 2, "P1")), HasSubstr("successful-ok"));
    const fs::path text = dir_ / "text.txt";
    testing::WriteAll(text, "Счёт «1»\nИтого — 5\nстрока 3\n");
    ASSERT_THAT(app_.IppTool(kPrintText, "-f '" + text.string() + "'"), HasSubstr("successful-ok"));
    const std::vector<std::string> jobs = device_.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0],
              "P1\r\n\x91\xe7\xf1\xe2 \"1\"\r\n\x88\xe2\xae\xa3\xae - 5\r\n"
              "\f\xe1\xe2\xe0\xae\xaa\xa0 3\r\n\n\n\n\n\n");
}

// The printer and its settings survive a restart of the application.
TEST_F(PrinterAppTest, RestartKeepsThePrinter) {
    ASSERT_THAT(app_.IppTool(SetAttributes("cp852", 12, "X")), HasSubstr("successful-ok"));
    std::this_thread::sleep_for(1500ms);  // PAPPL saves its state within a second
    app_.Stop();
    app_.Start();
    const std::string attributes = app_.IppTool(kGetAttributes);
    EXPECT_THAT(attributes, HasSubstr("code-page-default (keyword) = cp852"));
    EXPECT_THAT(attributes, HasSubstr("page-length-default (integer) = 12"));
}

// Rivarad's print through a driverless CUPS queue: the device gets exactly the jobs that a raw
// queue gets, and when the device goes away the print stops at a line, naming it.
class ThroughCupsTest : public PrinterAppTest {
  protected:
    void SetUp() override {
        PrinterAppTest::SetUp();
        int status = 0;
        const std::string made =
            Output("lpadmin -p app -E -m everywhere -v " + app_.Uri(), &status);
        ASSERT_EQ(status, 0) << made;
    }
    static void WriteRows(PrintFile& file, int rows) {
        file.Create();
        for (int i = 1; i <= rows; ++i)
            file.AppendLine(" row " + std::to_string(i) + " \xa0\xa1\xa2");
    }
    PrivateCupsd cupsd_;
};

TEST_F(ThroughCupsTest, PrintIsByteForByteWhatARawQueueGets) {
    PrintFile file(DefaultPrintFilePath());
    WriteRows(file, 5);
    RecordingPrinter standardOutput;
    file.Submit(standardOutput);
    CupsPrinter raw(SpoolerPatience{}, PrivateCupsd::kDefaultQueue);
    WriteRows(file, 5);
    file.Submit(raw);
    CupsPrinter app(SpoolerPatience{}, "app");
    WriteRows(file, 5);
    file.Submit(app);
    EXPECT_EQ(cupsd_.WaitForJobs(standardOutput.jobs.size()), standardOutput.jobs);
    EXPECT_EQ(device_.WaitForJobs(standardOutput.jobs.size()), standardOutput.jobs);
}

// The device stops answering after line 3: the application marks the printer offline, CUPS
// passes that on, and the next line is refused with the reason.
class DeviceGoneAfter : public RawPrinter {
  public:
    DeviceGoneAfter(CapturePrinter& device, const std::string& queue, int lines)
        : device_(device), printer_(SpoolerPatience{}, queue), queue_(queue), lines_(lines) {}
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& wait) override {
        JobResult result = printer_.SubmitJob(bytes, wait);
        ++sent_;
        if (sent_ == lines_) {
            device_.WaitForJobs(static_cast<std::size_t>(lines_));
            device_.Stop();
        }
        if (sent_ == lines_ + 1) {
            // The line after goes nowhere; wait until the queue says so.
            for (int i = 0; i < 600; ++i) {
                if (Output("lpstat -l -p " + queue_).find("offline") != std::string::npos)
                    break;
                std::this_thread::sleep_for(50ms);
            }
        }
        return result;
    }

  private:
    CapturePrinter& device_;
    CupsPrinter printer_;
    std::string queue_;
    int lines_;
    int sent_ = 0;
};

TEST_F(ThroughCupsTest, DeviceGoneMidPrintNamesTheLine) {
    PrintFile file(DefaultPrintFilePath());
    WriteRows(file, 20);
    DeviceGoneAfter printer(device_, "app", 3);
    try {
        file.Submit(printer);
        ADD_FAILURE() << "the print succeeded";
    } catch (const PrintStopped& stopped) {
        EXPECT_THAT(stopped.what(), HasSubstr("The printer did not accept line 5 of 26: the "
                                              "printer \"app\" is offline"));
    }
    EXPECT_THAT(app_.IppTool(kGetAttributes),
                HasSubstr("printer-state-reasons (1setOf keyword) = offline"));
    Output("cancel -a app");
}

}  // namespace
}  // namespace rivarad
