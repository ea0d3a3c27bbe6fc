// Who may do what with rivarad-printer-app, on the real program: started as its systemd unit
// starts it (with a port, state and socket of the test's own), it listens on the loopback only
// (ss); no printer prints into a file, asked over IPP or on the command line; a client without
// an administrator's password, and a local user who is not one, change nothing; a job is
// cancelled by its owner only. None of it touches the machine's own socket.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "private_printer_app.h"
#include "test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using testing::CapturePrinter;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PrivatePrinterApp;
using testing::ShellOutput;

const char* const kMachineSocket = "/run/rivarad-printer-app.sock";

const char* const kCreatePrinter = R"({
  OPERATION Create-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri $uri
  ATTR keyword printer-service-type print
  ATTR keyword smi55357-driver epson-escp
  ATTR uri smi55357-device-uri $device
  GROUP printer-attributes-tag
  ATTR name printer-name $name
})";

const char* const kDeletePrinter = R"({
  OPERATION Delete-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri $uri
  ATTR integer printer-id 1
})";

const char* const kGetSystem = R"({
  OPERATION Get-System-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri $uri
  STATUS successful-ok
})";

const char* const kGetPrinters = R"({
  OPERATION Get-Printers
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri $uri
  ATTR keyword requested-attributes printer-name
})";

const char* const kHeldJob = R"({
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name alice
  ATTR mimeMediaType document-format application/vnd.cups-raw
  GROUP job-attributes-tag
  ATTR keyword job-hold-until indefinite
  FILE $filename
  EXPECT job-id OF-TYPE integer
})";

const char* const kCancelJob = R"({
  OPERATION Cancel-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job
  ATTR name requesting-user-name $owner
})";

// The identity of a file (device and inode), or "none"; the machine's socket must keep it.
std::string IdentityOf(const char* path) {
    struct stat st {};
    if (lstat(path, &st) != 0)
        return "none";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_mtime);
}

// The words of the unit's ExecStart line.
std::vector<std::string> UnitCommand() {
    std::istringstream unit(
        ReadAll(fs::path(RIVARAD_SOURCE_DIR) / "packaging/rivarad-printer-app.service"));
    std::string line;
    while (std::getline(unit, line)) {
        if (line.rfind("ExecStart=", 0) == 0) {
            std::istringstream words(line.substr(10));
            std::vector<std::string> command;
            for (std::string word; words >> word;)
                command.push_back(word);
            return command;
        }
    }
    return {};
}

// The local addresses (ADDRESS:PORT) that listen on the port, as ss shows them.
std::set<std::string> ListeningAddresses(int port) {
    std::set<std::string> addresses;
    std::istringstream lines(ShellOutput("ss -Hltn"));
    const std::string suffix = ":" + std::to_string(port);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string state, recv, send, local;
        fields >> state >> recv >> send >> local;
        if (local.size() > suffix.size() &&
            local.compare(local.size() - suffix.size(), suffix.size(), suffix) == 0)
            addresses.insert(local);
    }
    return addresses;
}

// Whether this machine has the IPv6 loopback (a socket can be bound to ::1).
bool Ipv6LoopbackWorks() {
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return bound;
}

TEST(PrinterAppUnitTest, ListensOnTheLoopbackOnlyWithASocketForAdministrators) {
    const std::string machineSocket = IdentityOf(kMachineSocket);
    TempDir dir("rivarad-printer-app-unit.");
    std::vector<std::string> command = UnitCommand();
    ASSERT_GE(command.size(), 3u);
    EXPECT_EQ(command[1], "server");
    const int port = testing::FreeLoopbackPort();
    const std::string socket = (dir / "unit.sock").string();
    // The unit's own options, but for the places that belong to the machine.
    command[0] = testing::PrinterAppProgram();
    for (std::string& word : command) {
        if (word.rfind("server-port=", 0) == 0)
            word = "server-port=" + std::to_string(port);
        else if (word.rfind("state-directory=", 0) == 0)
            word = "state-directory=" + (dir / "state/of/the/unit").string();
        else if (word.rfind("server-socket=", 0) == 0)
            word = "server-socket=" + socket;
        else if (word.rfind("log-file=", 0) == 0)
            word = "log-file=" + (dir / "log").string();
    }
    {
        testing::ServiceProcess app(command);
        for (int i = 0; i < 200 && !(testing::Listening(port) && fs::exists(socket)); ++i)
            usleep(25000);
        ASSERT_TRUE(testing::Listening(port)) << ReadAll(dir / "log");
        std::set<std::string> loopback = {"127.0.0.1:" + std::to_string(port)};
        if (Ipv6LoopbackWorks())
            loopback.insert("[::1]:" + std::to_string(port));
        EXPECT_EQ(ListeningAddresses(port), loopback);
        struct stat st {};
        ASSERT_EQ(stat(socket.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // Root and the admin group (or only the owner where no such group exists).
        const struct group* admins = getgrnam("lpadmin");
        if (getuid() == 0 && admins != nullptr) {
            EXPECT_EQ(st.st_mode & 0777, 0660u);
            EXPECT_EQ(st.st_gid, admins->gr_gid);
        } else {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        EXPECT_TRUE(fs::is_directory(dir / "state/of/the/unit/spool"));
        // TLS works (for administration beyond the loopback); its key is for the service alone.
        const fs::path request = dir / "system.test";
        WriteAll(request, kGetSystem);
        EXPECT_THAT(ShellOutput("ipptool -T 20 -t ipps://127.0.0.1:" + std::to_string(port) +
                                "/ipp/system '" + request.string() + "'"),
                    HasSubstr("[PASS]"));
        int keys = 0;
        for (const auto& entry : fs::directory_iterator(dir / "state/of/the/unit/ssl")) {
            if (entry.path().extension() == ".key") {
                ++keys;
                EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                          fs::perms::owner_read | fs::perms::owner_write)
                    << entry.path();
            }
        }
        EXPECT_EQ(keys, 1);
    }
    EXPECT_FALSE(fs::exists(socket)) << "the socket outlived the server";
    EXPECT_EQ(IdentityOf(kMachineSocket), machineSocket);
}

// The application with a printer, its folder open for other users to pass (as /run is), so
// that only the socket's own mode keeps them out.
class PrinterAppAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::permissions(dir_.Path(), fs::perms(0711));
        fs::permissions(dir_ / "app", fs::perms(0711));
        app_.AddPrinter(device_.port());
    }
    // Runs ipptool with the test text against uri, as root or as the user nobody (65534).
    std::string IppTool(const std::string& uri, const std::string& test,
                        const std::string& defines = {}, bool asNobody = false) {
        const fs::path file = dir_ / ("request" + std::to_string(++requests_) + ".test");
        WriteAll(file, test);
        fs::permissions(file, fs::perms(0644));
        const std::string run =
            asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        return ShellOutput(run + "ipptool -T 20 -tv " + defines + " '" + uri + "' '" +
                           file.string() + "'");
    }
    std::string PrinterNames() { return IppTool(app_.LocalUri("/ipp/system"), kGetPrinters); }
    std::string TcpSystemUri() const { return app_.SystemUri(); }

    TempDir dir_{"rivarad-printer-app-access."};
    CapturePrinter device_{dir_ / "device"};
    PrivatePrinterApp app_{dir_ / "app"};
    int requests_ = 0;
};

// Asked by an administrator through the socket, the application refuses every device that is
// no printer and makes no printer for it; the file stays untouched.
TEST_F(PrinterAppAccessTest, NoPrinterPrintsIntoAFileOverIpp) {
    const fs::path target = dir_ / "target";
    WriteAll(target, "");
    const std::string devices[] = {"file://" + target.string(), "chardev://" + target.string(),
                                   "chardev:///dev/usb/lp0/../../../" + target.string(),
                                   "ipp://127.0.0.1:631/printers/x"};
    int n = 0;
    for (const std::string& device : devices) {
        const std::string name = "refused" + std::to_string(++n);
        const std::string out = IppTool(app_.LocalUri("/ipp/system"), kCreatePrinter,
                                        "-d 'device=" + device + "' -d name=" + name);
        EXPECT_THAT(out, Not(HasSubstr("status-code = successful-ok"))) << device;
        EXPECT_THAT(out, HasSubstr("client-error-attributes-or-values-not-supported")) << device;
        EXPECT_THAT(PrinterNames(), Not(HasSubstr(name)));
    }
    EXPECT_THAT(app_.Log(), HasSubstr("files are no printers"));
    EXPECT_EQ(ReadAll(target), "");
}

TEST_F(PrinterAppAccessTest, NoPrinterPrintsIntoAFileFromTheCommandLine) {
    const fs::path target = dir_ / "target";
    WriteAll(target, "");
    int status = 0;
    const std::string out =
        ShellOutput(testing::PrinterAppProgram() + " add -u '" + app_.LocalUri("/ipp/system") +
                        "' -d fromcli -m epson-escp -v file://" + target.string(),
                    &status);
    EXPECT_NE(status, 0);
    EXPECT_THAT(out, HasSubstr("The device 'file://" + target.string() + "' is refused"));
    EXPECT_THAT(PrinterNames(), Not(HasSubstr("fromcli")));
    // In the user's language, like the rest of Rivarad.
    const std::string russian =
        ShellOutput("LANGUAGE=ru " + testing::PrinterAppProgram() +
                        " add -d fromcli -m epson-escp -v file://" + target.string(),
                    &status);
    EXPECT_NE(status, 0);
    EXPECT_THAT(russian, HasSubstr("Устройство 'file://" + target.string() + "' отклонено"));
    EXPECT_THAT(ShellOutput("LANGUAGE=ru " + testing::PrinterAppProgram() + " --help"),
                HasSubstr("Использование: rivarad-printer-app ПОДКОМАНДА"));
    // A printer's device passes the same check.
    const std::string added = ShellOutput(
        testing::PrinterAppProgram() + " add -u '" + app_.LocalUri("/ipp/system") +
            "' -d fromcli -m epson-escp -v socket://127.0.0.1:" + std::to_string(device_.port()),
        &status);
    EXPECT_EQ(status, 0) << added;
    EXPECT_THAT(PrinterNames(), HasSubstr("fromcli"));
}

// Over the network, the loopback included, administration needs an administrator's password:
// without one, or with a wrong one, nothing changes.
TEST_F(PrinterAppAccessTest, NetworkAdministrationNeedsAnAdministratorsPassword) {
    const std::string create = "-d device=socket://127.0.0.1:9 -d name=intruder";
    EXPECT_THAT(IppTool(TcpSystemUri(), kCreatePrinter, create),
                HasSubstr("client-error-not-authenticated"));
    const std::string wrong =
        "ipp://nobody:wrong@127.0.0.1:" + TcpSystemUri().substr(TcpSystemUri().rfind(':') + 1);
    EXPECT_THAT(IppTool(wrong, kCreatePrinter, create),
                Not(HasSubstr("status-code = successful-ok")));
    EXPECT_THAT(IppTool(TcpSystemUri(), kDeletePrinter),
                HasSubstr("client-error-not-authenticated"));
    const std::string names = PrinterNames();
    EXPECT_THAT(names, HasSubstr(PrivatePrinterApp::kPrinter));
    EXPECT_THAT(names, Not(HasSubstr("intruder")));
}

// A local user who is not an administrator (nobody, 65534): the socket does not let them in and
// over IPP they are asked for a password they do not have.
TEST_F(PrinterAppAccessTest, UnprivilegedLocalUserIsRefused) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const std::string create = "-d device=socket://127.0.0.1:9 -d name=intruder";
    const std::string overSocket =
        IppTool(app_.LocalUri("/ipp/system"), kCreatePrinter, create, true);
    EXPECT_THAT(overSocket, Not(HasSubstr("status-code")));
    EXPECT_THAT(overSocket, HasSubstr("Unable to connect"));
    EXPECT_THAT(IppTool(TcpSystemUri(), kCreatePrinter, create, true),
                HasSubstr("client-error-not-authenticated"));
    EXPECT_THAT(IppTool(TcpSystemUri(), kDeletePrinter, {}, true),
                HasSubstr("client-error-not-authenticated"));
    const std::string names = PrinterNames();
    EXPECT_THAT(names, HasSubstr(PrivatePrinterApp::kPrinter));
    EXPECT_THAT(names, Not(HasSubstr("intruder")));
}

const char* const kGetJobs = R"({
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name $owner
  ATTR keyword which-jobs not-completed
  ATTR keyword requested-attributes job-id,job-originating-user-name
})";

// A user lists their own jobs only; an administrator (through the socket) lists all.
TEST_F(PrinterAppAccessTest, AUserSeesOnlyTheirOwnJobs) {
    const fs::path data = dir_ / "job.prn";
    WriteAll(data, "held\r\n");
    fs::permissions(data, fs::perms(0644));
    std::string heldByBob = kHeldJob;
    heldByBob.replace(heldByBob.find("alice"), 5, "bob");
    ASSERT_THAT(IppTool(app_.Uri(), kHeldJob, "-f '" + data.string() + "'"),
                HasSubstr("status-code = successful-ok"));
    ASSERT_THAT(IppTool(app_.Uri(), heldByBob, "-f '" + data.string() + "'"),
                HasSubstr("status-code = successful-ok"));
    const std::string bobs = IppTool(app_.Uri(), kGetJobs, "-d owner=bob");
    EXPECT_THAT(bobs, HasSubstr("job-originating-user-name (nameWithoutLanguage) = bob"));
    EXPECT_THAT(bobs, Not(HasSubstr("alice")));
    const std::string all =
        IppTool(app_.LocalUri(std::string("/ipp/print/") + PrivatePrinterApp::kPrinter), kGetJobs,
                "-d owner=bob");
    EXPECT_THAT(all, HasSubstr("= alice"));
    EXPECT_THAT(all, HasSubstr("= bob"));
}

// A job is cancelled by the user who sent it, not by another.
TEST_F(PrinterAppAccessTest, OnlyTheOwnerCancelsAJob) {
    const fs::path data = dir_ / "job.prn";
    WriteAll(data, "held\r\n");
    fs::permissions(data, fs::perms(0644));
    const std::string sent = IppTool(app_.Uri(), kHeldJob, "-f '" + data.string() + "'");
    ASSERT_THAT(sent, HasSubstr("status-code = successful-ok"));
    const std::size_t at = sent.find("job-id (integer) = ");
    ASSERT_NE(at, std::string::npos) << sent;
    const std::string job = std::to_string(std::stoi(sent.substr(at + 19)));
    EXPECT_THAT(IppTool(app_.Uri(), kCancelJob, "-d job=" + job + " -d owner=bob"),
                HasSubstr("client-error-not-authenticated"));
    EXPECT_THAT(IppTool(app_.Uri(), kCancelJob, "-d job=" + job + " -d owner=alice"),
                HasSubstr("status-code = successful-ok"));
    EXPECT_TRUE(device_.Jobs().empty());
}

}  // namespace
}  // namespace rivarad
