#pragma once

// rivarad-printer-app for one test process: on a free loopback port, with a state directory,
// a domain socket, a spool and a log of its own (never the machine's socket nor its state),
// printing over socket:// to a capture printer (tests/cupsd/capture-server.py) that keeps every
// job's bytes. Shared by the printer application's tests and the benchmark. Every wait has its
// limit; a failure throws with what the application or the tool said.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace rivarad::testing {

// A free TCP port on the loopback address, as the system gives one out at this moment.
int FreeLoopbackPort();
// The printer application's program, as built.
std::string PrinterAppExecutable();
// Whether something accepts connections on the loopback port.
bool Listening(int port);

// The rivarad-printer-app program of this build.
std::string PrinterAppProgram();

// Runs a shell command, ended after timeout; gives what it wrote (output and errors) and, in
// status, its exit status (124 when it ran out of time, -1 when it was killed otherwise).
std::string ShellOutput(const std::string& command, int* status = nullptr,
                        std::chrono::seconds timeout = std::chrono::seconds(120));

// A process of its own group, ended with the object by its process id (and by a watchdog
// should this process die first).
class ServiceProcess {
  public:
    explicit ServiceProcess(std::vector<std::string> args);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    // Ends the group: SIGTERM, up to five seconds for it to go, then SIGKILL.
    void Stop();

  private:
    pid_t pid_ = 0;
    pid_t watchdog_ = 0;
};

// The capture printer listening on a port of its own: every connection's bytes as one job,
// kept in dir/jobs in the order of arrival.
class CapturePrinter {
  public:
    explicit CapturePrinter(const std::filesystem::path& dir);
    // On a port of the caller's (0 for any); with dropFirstAfter above 0 the first connection
    // is reset once that many bytes arrived (kept in dir/dropped, not as a job).
    CapturePrinter(const std::filesystem::path& dir, int port, int dropFirstAfter);
    int port() const { return port_; }
    void Stop() { server_->Stop(); }
    // The complete jobs received so far, in the order of arrival.
    std::vector<std::string> Jobs() const;
    // Waits until at least count jobs arrived or the timeout passed; the jobs then received.
    std::vector<std::string> WaitForJobs(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  private:
    std::filesystem::path dir_;
    std::unique_ptr<ServiceProcess> server_;
    int port_ = 0;
};

// The printer application in dir, started by the constructor.
class PrivatePrinterApp {
  public:
    static constexpr const char* kPrinter = "dotmatrix";

    explicit PrivatePrinterApp(const std::filesystem::path& dir);
    // With further "-o NAME=VALUE" options of the server.
    PrivatePrinterApp(const std::filesystem::path& dir, std::vector<std::string> options);
    // Starts the server and waits up to ten seconds for it to accept connections.
    void Start();
    void Stop() { server_->Stop(); }

    std::string SystemUri() const;
    // The application's own domain socket, and an ipp: URI of a resource through it (the way
    // of root and the admin group, who administer through it).
    std::filesystem::path SocketPath() const;
    std::string LocalUri(const std::string& resource) const;
    // The printer's URI, once it is added.
    std::string Uri() const;
    // Adds the printer kPrinter, ESC/P, on socket://127.0.0.1:devicePort over IPP through the
    // application's domain socket, as an administrator does.
    void AddPrinter(int devicePort) const;
    // Makes the CUPS queue on the printer with "lpadmin -m everywhere", in the scheduler that
    // this process's CUPS clients use.
    void MakeEverywhereQueue(const std::string& queue) const;
    // Runs an ipptool test file written from text against the printer; ipptool's output.
    std::string IppTool(const std::string& test, const std::string& extra = {}) const;
    // The same through the domain socket, as an administrator.
    std::string AdminIppTool(const std::string& test, const std::string& extra = {}) const;
    // The application's log so far.
    std::string Log() const;

  private:
    std::filesystem::path dir_;
    int port_;
    std::vector<std::string> options_;
    std::unique_ptr<ServiceProcess> server_;
};

}  // namespace rivarad::testing
