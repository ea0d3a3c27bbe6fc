// rivarad-printer-app on a loopback port with a state directory of its own, printing to a
// capture server over socket://: its attributes through ipptool, a CUPS queue made with
// "lpadmin -m everywhere" that Rivarad prints to byte for byte as to a raw queue, a text file
// in CP866 pages, a printer that goes away in the middle of a print, and a restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cups_printer.h"
#include "network_discovery.h"
#include "print_file.h"
#include "private_cupsd.h"
#include "private_printer_app.h"
#include "test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PrivateCupsd;

using testing::CapturePrinter;
using testing::PrivatePrinterApp;
using testing::ShellOutput;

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
    void SetUp() override { app_.AddPrinter(device_.port()); }
    TempDir dir_{"rivarad-printer-app."};
    CapturePrinter device_{dir_ / "device"};
    PrivatePrinterApp app_{dir_ / "app"};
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
    EXPECT_THAT(app_.AdminIppTool(SetAttributes("cp866", 60, "ESC")), HasSubstr("successful-ok"));
    const std::string changed = app_.IppTool(kGetAttributes);
    EXPECT_THAT(changed, HasSubstr("code-page-default (keyword) = cp866"));
    EXPECT_THAT(changed, HasSubstr("page-length-default (integer) = 60"));
    EXPECT_THAT(changed, HasSubstr("setup-codes-default (textWithoutLanguage) = ESC"));
}

// A text file in UTF-8, as any program sends it, printed in CP866 pages with the start codes.
TEST_F(PrinterAppTest, TextFilePrintsInCodePagePages) {
    ASSERT_THAT(app_.AdminIppTool(SetAttributes("cp866", 2, "P1")), HasSubstr("successful-ok"));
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
    ASSERT_THAT(app_.AdminIppTool(SetAttributes("cp852", 12, "X")), HasSubstr("successful-ok"));
    std::this_thread::sleep_for(1500ms);  // PAPPL saves its state within a second
    app_.Stop();
    app_.Start();
    const std::string attributes = app_.IppTool(kGetAttributes);
    EXPECT_THAT(attributes, HasSubstr("code-page-default (keyword) = cp852"));
    EXPECT_THAT(attributes, HasSubstr("page-length-default (integer) = 12"));
}

const char* const kSetSetup = R"({
  OPERATION Set-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  GROUP printer-attributes-tag
  ATTR keyword code-page-default $codepage
  ATTR integer page-length-default $length
  ATTR text setup-codes-default "$setup"
  STATUS successful-ok
})";

// The settings as ipptool shows them (a backslash of a text doubled), waited for: the
// application puts a setting right within a second of its change.
std::string WaitForSettings(const PrivatePrinterApp& app, const std::string& expected) {
    std::string attributes;
    for (int i = 0; i < 40; ++i) {
        attributes = app.IppTool(kGetAttributes);
        if (attributes.find(expected) != std::string::npos)
            break;
        std::this_thread::sleep_for(100ms);
    }
    return attributes;
}

// The start codes "\027M\015" (ESC M SI) are set over IPP, read back, survive three restarts
// and reach the printer as those three bytes: no save doubles a backslash.
TEST_F(PrinterAppTest, StartCodesComeBackByteForByte) {
    ASSERT_THAT(
        app_.AdminIppTool(kSetSetup, "-d codepage=cp866 -d length=0 -d 'setup=\\027M\\015'"),
        HasSubstr("successful-ok"));
    const std::string shown = "setup-codes-default (textWithoutLanguage) = \\\\027M\\\\015";
    EXPECT_THAT(WaitForSettings(app_, shown), HasSubstr(shown));
    for (int restart = 1; restart <= 3; ++restart) {
        std::this_thread::sleep_for(1500ms);  // the state is saved within a second
        app_.Stop();
        app_.Start();
        const std::string attributes = app_.IppTool(kGetAttributes);
        EXPECT_THAT(attributes, HasSubstr(shown)) << "restart " << restart;
        EXPECT_THAT(attributes, HasSubstr("code-page-default (keyword) = cp866"));
    }
    const fs::path text = dir_ / "text.txt";
    testing::WriteAll(text, "x\n");
    ASSERT_THAT(app_.IppTool(kPrintText, "-f '" + text.string() + "'"), HasSubstr("successful-ok"));
    const std::vector<std::string> jobs = device_.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], "\x1bM\x0f\r\nx\r\n\n\n\n\n\n");
}

// A value that is none is refused and named; the printer keeps its valid settings.
TEST_F(PrinterAppTest, RefusedSettingIsNamedAndTheValidOneKept) {
    ASSERT_THAT(app_.AdminIppTool(kSetSetup, "-d codepage=cp852 -d length=12 -d setup=P1"),
                HasSubstr("successful-ok"));
    const std::string kept = "page-length-default (integer) = 12";
    ASSERT_THAT(WaitForSettings(app_, kept), HasSubstr(kept));
    struct Case {
        const char* options;
        const char* named;
    };
    const Case cases[] = {
        {"-d codepage=cp852 -d length=999 -d setup=P1", "999"},
        {"-d codepage=cp999 -d length=12 -d setup=P1", "cp999"},
        {"-d codepage=cp852 -d length=12 -d 'setup=\\9'", "\\9"},
    };
    for (const Case& c : cases) {
        app_.AdminIppTool(kSetSetup, c.options);
        std::string log;
        for (int i = 0; i < 40 && log.find(c.named) == std::string::npos; ++i) {
            std::this_thread::sleep_for(100ms);
            log = app_.Log();
        }
        EXPECT_THAT(log, HasSubstr("Setting refused")) << c.options;
        EXPECT_THAT(log, HasSubstr(c.named)) << c.options;
        const std::string attributes = WaitForSettings(app_, kept);
        EXPECT_THAT(attributes, HasSubstr(kept)) << c.options;
        EXPECT_THAT(attributes, HasSubstr("code-page-default (keyword) = cp852")) << c.options;
        EXPECT_THAT(attributes, HasSubstr("setup-codes-default (textWithoutLanguage) = P1"));
    }
    // On the command line the value is refused before it is sent.
    int status = 0;
    const std::string out =
        ShellOutput(testing::PrinterAppProgram() + " modify -u '" + app_.LocalUri("/ipp/system") +
                        "' -d " + PrivatePrinterApp::kPrinter + " -o page-length=300",
                    &status);
    EXPECT_NE(status, 0);
    EXPECT_THAT(out, HasSubstr("'300'"));
    EXPECT_THAT(app_.IppTool(kGetAttributes), HasSubstr(kept));
}

// Fetches a web page of the application through its domain socket, as an administrator; the
// HTTP status line and the page.
std::string PageThroughSocket(const PrivatePrinterApp& app, const fs::path& dir,
                              const std::string& path, const std::string& language = "en") {
    const fs::path script = dir / "get-page.py";
    testing::WriteAll(script,
                      "import http.client, socket, sys\n"
                      "class C(http.client.HTTPConnection):\n"
                      "    def connect(self):\n"
                      "        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                      "        self.sock.settimeout(60)\n"
                      "        self.sock.connect(sys.argv[1])\n"
                      "c = C('localhost')\n"
                      "c.request('GET', sys.argv[2], headers={'Accept-Language': sys.argv[3]})\n"
                      "r = c.getresponse()\n"
                      "print(r.status)\n"
                      "print(r.read().decode('utf-8', 'replace'))\n");
    return ShellOutput("/usr/bin/python3 '" + script.string() + "' '" + app.SocketPath().string() +
                       "' '" + path + "' '" + language + "'");
}

// Without avahi the "Add Printer" page and "devices" list the local devices and say that
// network discovery is off; the application goes on running.
TEST_F(PrinterAppTest, AddPrinterPageAndDevicesWorkWithoutAvahi) {
    const std::string page = PageThroughSocket(app_, dir_.Path(), "/addprinter");
    EXPECT_EQ(page.substr(0, 4), "200\n") << page;
    EXPECT_THAT(page, HasSubstr("device_uri"));
    int status = 0;
    const std::string devices =
        ShellOutput(testing::PrinterAppProgram() + " devices", &status, std::chrono::seconds(60));
    EXPECT_EQ(status, 0) << devices;
    if (!printer_app::NetworkDiscoveryAvailable()) {
        EXPECT_THAT(page, HasSubstr("Network discovery is off"));
        EXPECT_THAT(devices, HasSubstr("Network discovery is off"));
    }
    EXPECT_THAT(app_.IppTool(kGetAttributes), HasSubstr("successful-ok"));
}

// The printer's settings are in words on its web page, in the browser's language.
TEST_F(PrinterAppTest, WebPagesInRussianAndEnglish) {
    const std::string path = std::string("/") + PrivatePrinterApp::kPrinter + "/printing";
    const std::string english = PageThroughSocket(app_, dir_.Path(), path, "en-US,en;q=0.9");
    EXPECT_EQ(english.substr(0, 4), "200\n") << english;
    for (const char* text : {"Code page", "866 (Russian, DOS)", "Page length (lines",
                             "Start codes", "Printing Defaults"})
        EXPECT_THAT(english, HasSubstr(text));
    const std::string russian = PageThroughSocket(app_, dir_.Path(), path, "ru-RU,ru;q=0.9");
    for (const char* text : {"Кодовая страница", "866 (русская, DOS)", "Длина страницы",
                             "Коды принтера в начале", "Параметры печати", "Сохранить",
                             "Rivarad: приложение печати для матричных принтеров"})
        EXPECT_THAT(russian, HasSubstr(text));
    EXPECT_THAT(russian, Not(HasSubstr(">code-page")));
}

// The log is on the web page "Logs".
TEST_F(PrinterAppTest, LogsPageShowsTheLog) {
    const std::string page = PageThroughSocket(app_, dir_.Path(), "/logs");
    EXPECT_EQ(page.substr(0, 4), "200\n") << page;
    const std::string log = PageThroughSocket(app_, dir_.Path(), "/logfile.txt");
    EXPECT_THAT(log, HasSubstr("Create-Printer"));
}

// Rivarad's print through a driverless CUPS queue: the device gets exactly the jobs that a raw
// queue gets, and when the device goes away the print stops at a line, naming it.
class ThroughCupsTest : public PrinterAppTest {
  protected:
    void SetUp() override {
        PrinterAppTest::SetUp();
        app_.MakeEverywhereQueue("app");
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
                if (ShellOutput("lpstat -l -p " + queue_).find("offline") != std::string::npos)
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
    ShellOutput("cancel -a app");
}

}  // namespace
}  // namespace rivarad
