/*
 * Runs test servers as child processes and talks to them over sockets, shell commands and files in
 * a directory the caller gives. ServiceProcess starts and ends a process group; CapturePrinter and
 * PrivatePrinterApp own one and wait in their constructors until the child shows it is up.
 * Requests are written to a test file in that directory, then run by ipptool through ShellOutput,
 * whose text tells how they went. AddPrinter has to come before requests to Uri(), because that
 * address names the printer it creates.
 */
#include "private_printer_app.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "test_files.h"

namespace rivarad::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Port and address go in network byte order. With port 0, bind lets the system choose one, which
// FreeLoopbackPort relies on.
sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

// Waits up to timeout, a look every 25 ms, for done to be true; whether it became so.
template <typename Done>
bool WaitUntil(std::chrono::milliseconds timeout, Done done) {
    // The steady clock keeps the limit right if the system time is changed. The condition is
    // looked at before the deadline, so a zero timeout still gives it one look.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(25ms);
    }
    return true;
}

// A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
// opens them again: a'b becomes 'a'\''b'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string PrinterAppProgram() {
    return RIVARAD_PRINTER_APP_EXE;
}

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("no socket for a free port");
    sockaddr_in addr = Loopback(0);
    socklen_t length = sizeof addr;
    // getsockname overwrites addr with the port the system chose. The socket is closed before the
    // number is returned, so the port is free to bind but not reserved.
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
    close(fd);
    if (!bound)
        throw std::runtime_error("no free port on the loopback address");
    return ntohs(addr.sin_port);
}

std::string PrinterAppExecutable() {
    return RIVARAD_PRINTER_APP_EXE;
}

bool Listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in addr = Loopback(port);
    // The probe connection is closed at once and sends nothing, so a server may see a short empty
    // connection for each look.
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return connected;
}

std::string ShellOutput(const std::string& command, int* status, std::chrono::seconds timeout) {
    // timeout(1) ends the command's whole group; -k kills what ignores the SIGTERM.
    const std::string bounded = "timeout -k 5 " + std::to_string(timeout.count()) + " sh -c " +
                                ShellQuote(command) + " 2>&1";
    std::string out;
    FILE* pipe = popen(bounded.c_str(), "r");
    char buffer[4096];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    // When popen fails, the output stays empty and the status is -1. Otherwise the exit status
    // passes through: a command that exits with 3 gives 3.
    const int code = pipe != nullptr ? pclose(pipe) : -1;
    if (status != nullptr)
        *status = code != -1 && WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    return out;
}

// The argument pointers are made before the fork, so the child goes straight on to exec. args[0]
// has to be a path, since execv does not search PATH.
ServiceProcess::ServiceProcess(std::vector<std::string> args) {
    std::vector<char*> argv = Pointers(args);
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot start " + args[0]);
    if (pid_ == 0) {
        // Parent and child both set the group, so it exists whichever runs first, before the
        // child's program starts and before Stop() signals the group.
        setpgid(0, 0);
        execv(argv[0], argv.data());
        // _exit leaves out the parent's exit handlers and buffered output, which the child has
        // copies of. A failed exec is not reported here; callers notice it when their wait for the
        // server runs out.
        _exit(127);
    }
    setpgid(pid_, pid_);
    watchdog_ = StartWatchdog({pid_});
}

ServiceProcess::~ServiceProcess() {
    Stop();
}

// A second call does nothing, because both ids are zeroed; the destructor relies on this after an
// explicit Stop().
void ServiceProcess::Stop() {
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        // waitpid gives 0 while the process still runs, so this is at most 100 looks of 50 ms,
        // five seconds.
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(50ms);
        // Sent even when the leader has gone, to reach members of its group that outlived it. The
        // waitpid below reaps a leader the loop did not.
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    // The watchdog goes last, so the service stays covered until it has ended.
    if (watchdog_ > 0) {
        kill(watchdog_, SIGKILL);
        waitpid(watchdog_, nullptr, 0);
        watchdog_ = 0;
    }
}

CapturePrinter::CapturePrinter(const fs::path& dir) : CapturePrinter(dir, 0, 0) {}

CapturePrinter::CapturePrinter(const fs::path& dir, int port, int dropFirstAfter) : dir_(dir) {
    fs::create_directories(dir_ / "jobs");
    server_ = std::make_unique<ServiceProcess>(std::vector<std::string>{
        "/usr/bin/python3", RIVARAD_CAPTURE_SERVER, (dir_ / "jobs").string(),
        (dir_ / "port").string(), "--port", std::to_string(port), "--drop-first-after",
        std::to_string(dropFirstAfter)});
    // The port file is the sign that the server is up, and with port 0 the one place to learn
    // which port it got.
    if (!WaitUntil(10s, [&] { return fs::exists(dir_ / "port"); }))
        throw std::runtime_error("the capture printer did not start");
    port_ = std::stoi(ReadAll(dir_ / "port"));
}

std::vector<std::string> CapturePrinter::Jobs() const {
    std::vector<std::string> names, jobs;
    for (const auto& entry : fs::directory_iterator(dir_ / "jobs"))
        if (entry.path().extension() == ".job")
            names.push_back(entry.path().string());
    // A directory is listed in no particular order, so the order of arrival comes from sorting the
    // file names.
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        jobs.push_back(ReadAll(name));
    return jobs;
}

std::vector<std::string> CapturePrinter::WaitForJobs(std::size_t count,
                                                     std::chrono::milliseconds timeout) const {
    // The result of the wait is dropped: after a timeout the list may hold fewer than count jobs,
    // so callers check its size.
    WaitUntil(timeout, [&] {
        std::size_t jobs = 0;
        for (const auto& entry : fs::directory_iterator(dir_ / "jobs"))
            jobs += entry.path().extension() == ".job" ? 1 : 0;
        return jobs >= count;
    });
    return Jobs();
}

PrivatePrinterApp::PrivatePrinterApp(const fs::path& dir) : PrivatePrinterApp(dir, {}) {}

// The port is picked once and kept, so a Stop() followed by Start() comes back at the same address
// with the same state directory.
PrivatePrinterApp::PrivatePrinterApp(const fs::path& dir, std::vector<std::string> options)
    : dir_(dir), port_(FreeLoopbackPort()), options_(std::move(options)) {
    fs::create_directories(dir_ / "tmp");
    Start();
}

void PrivatePrinterApp::Start() {
    std::vector<std::string> args{RIVARAD_PRINTER_APP_EXE,
                                  "server",
                                  "-o",
                                  "state-directory=" + (dir_ / "state").string(),
                                  "-o",
                                  "server-socket=" + SocketPath().string(),
                                  "-o",
                                  "server-port=" + std::to_string(port_),
                                  "-o",
                                  "listen-hostname=127.0.0.1",
                                  "-o",
                                  "server-options=no-tls",
                                  "-o",
                                  "log-level=info",
                                  "-o",
                                  "log-file=" + (dir_ / "log").string()};
    for (const std::string& option : options_) {
        args.push_back("-o");
        args.push_back(option);
    }
    // The new process is made before the old one is released, so a running server has to be
    // stopped first, or both would want the same port and socket.
    server_ = std::make_unique<ServiceProcess>(std::move(args));
    // Both ways in have to be ready: Uri() and SystemUri() use the port, LocalUri() the socket.
    if (!WaitUntil(10s, [&] { return Listening(port_) && fs::exists(SocketPath()); }))
        throw std::runtime_error("the printer application did not start: " + Log());
}

fs::path PrivatePrinterApp::SocketPath() const {
    return dir_ / "app.sock";
}

std::string PrivatePrinterApp::LocalUri(const std::string& resource) const {
    // CUPS reaches a domain socket through a URI whose host is the socket's path, encoded.
    std::string host;
    for (char c : SocketPath().string())
        host += c == '/' ? std::string("%2F") : std::string(1, c);
    return "ipp://" + host + resource;
}

std::string PrivatePrinterApp::SystemUri() const {
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/system";
}

std::string PrivatePrinterApp::Uri() const {
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + kPrinter;
}

void PrivatePrinterApp::AddPrinter(int devicePort) const {
    const fs::path file = dir_ / "create.test";
    WriteAll(file, std::string(R"({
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
  ATTR name printer-name )" + kPrinter +
                               R"(
  STATUS successful-ok
})"));
    const std::string out =
        ShellOutput("ipptool -T 30 -tv '" + LocalUri("/ipp/system") + "' '" + file.string() + "'");
    // Success is read from the text ipptool prints, not from its exit status.
    if (out.find("status-code = successful-ok") == std::string::npos)
        throw std::runtime_error("the printer was not added: " + out);
}

// The printer has to be added already, as "everywhere" asks it for its capabilities. The queue
// name goes into the shell unquoted.
void PrivatePrinterApp::MakeEverywhereQueue(const std::string& queue) const {
    int status = 0;
    const std::string out =
        ShellOutput("lpadmin -p " + queue + " -E -m everywhere -v " + Uri(), &status);
    if (status != 0)
        throw std::runtime_error("lpadmin -m everywhere failed: " + out);
}

// Each call overwrites request.test. extra is not quoted, so it can carry several options.
std::string PrivatePrinterApp::IppTool(const std::string& test, const std::string& extra) const {
    const fs::path file = dir_ / "request.test";
    WriteAll(file, test);
    return ShellOutput("ipptool -T 30 -tv " + extra + " " + Uri() + " '" + file.string() + "'");
}

std::string PrivatePrinterApp::AdminIppTool(const std::string& test,
                                            const std::string& extra) const {
    const fs::path file = dir_ / "admin.test";
    WriteAll(file, test);
    return ShellOutput("ipptool -T 30 -tv " + extra + " '" +
                       LocalUri(std::string("/ipp/print/") + kPrinter) + "' '" + file.string() +
                       "'");
}

// A log that does not exist yet reads as empty, so Start() can put it into its error message at
// any time.
std::string PrivatePrinterApp::Log() const {
    return ReadAll(dir_ / "log");
}

}  // namespace rivarad::testing
