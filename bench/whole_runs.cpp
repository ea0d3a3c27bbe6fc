/*
 * Starts whole programs, waits for each to end and takes its wall time, peak memory and exit
 * status. RunProcess does the measuring for both PrintTool and OfficeConversion, whose Run methods
 * put the arguments together and turn a non-zero status into an exception. A PrintTool keeps one
 * directory for all its calls, so Import comes before the runs that need its settings. Its kept
 * runs share one pipe name, which EndOffice builds again to reach the same office.
 */
#include "whole_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace rivarad::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's order stays. For 4, 1, 3, 2 the middle is index 2 of 1, 2,
// 3, 4 and the result (2 + 3) / 2 = 2.5; for 5, 1, 3 it is index 1, which is 3.
double Median(std::vector<double> figures) {
    if (figures.empty()) {
        return 0;
    }
    std::sort(figures.begin(), figures.end());
    const std::size_t middle = figures.size() / 2;
    return figures.size() % 2 == 1 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
}

namespace {

// The peak resident memory of a running process in KiB, 0 when it is gone.
long PeakOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of "VmHWM:"; stol passes over the blanks and stops before
            // the unit.
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

std::vector<std::string> WithEnvironment(const std::vector<std::string>& env) {
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
        all.emplace_back(*e);
    }
    for (const std::string& setting : env) {
        // The name keeps its '=', so that "HOME=" replaces HOME but leaves a variable such as
        // HOMEDRIVE alone.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(all, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        all.push_back(setting);
    }
    return all;
}

}  // namespace

ProcessRun RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const fs::path& out) {
    // The spawn call wants writable char pointers, so they point into these copies, which are
    // complete before the first pointer is taken and outlive the call.
    std::vector<std::string> argsCopy = args;
    std::vector<std::string> envCopy = WithEnvironment(env);
    std::vector<char*> argv;
    for (auto& a : argsCopy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envCopy) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no input to read, the child cannot wait at the terminal; its standard error stays that
    // of the bench.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProcessRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + args[0]);
    }
    // The process's own peak, read while it runs: the rusage of a waited child would hold the
    // office it started and waited for as well.
    int status = 0;
    for (;;) {
        const long peak = PeakOf(pid);
        // The maximum keeps the last good reading, since PeakOf gives 0 once the process has
        // ended.
        run.peakKiB = std::max(run.peakKiB, peak);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A process ended by a signal gives -1, so callers that test for 0 see it as failed.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

PrintTool::PrintTool(std::string program, fs::path dir)
    : program_(std::move(program)), dir_(std::move(dir)) {
    fs::create_directories(dir_ / "home" / "config");
    fs::create_directories(dir_ / "runtime");
}

std::vector<std::string> PrintTool::Environment(int keepSeconds) const {
    return {"HOME=" + (dir_ / "home").string(),
            "XDG_CONFIG_HOME=" + (dir_ / "home" / "config").string(),
            "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
            "DISPLAY=",
            "WAYLAND_DISPLAY=",
            "LC_ALL=C.UTF-8",
            "RIVARAD_KEEP_OFFICE=" + std::to_string(keepSeconds)};
}

void PrintTool::Import(const std::string& registryExport) {
    const fs::path file = dir_ / "settings.reg";
    // The temporary stream closes at the end of this statement, so the export is on disk before
    // the tool opens it.
    std::ofstream(file, std::ios::binary) << registryExport;
    if (RunProcess({program_, "--import", file.string()}, Environment(0)).status != 0) {
        throw std::runtime_error("rivarad-print --import failed");
    }
}

ProcessRun PrintTool::Run(std::vector<std::string> args, bool cold, int keepSeconds,
                          const fs::path& out) {
    // The counter gives each cold run a new name, such as ...-cold-4242-1 and then ...-cold-4242-2
    // in process 4242; the kept name has no counter, so later runs find the same office.
    const std::string pipe =
        cold ? "rivarad-bench-cold-" + std::to_string(getpid()) + "-" + std::to_string(++runs_)
             : "rivarad-bench-kept-" + std::to_string(getpid());
    args.insert(args.begin(), {program_, "--pipe", pipe});
    const ProcessRun run = RunProcess(args, Environment(cold ? 0 : keepSeconds), out);
    if (run.status != 0) {
        throw std::runtime_error("rivarad-print failed (status " + std::to_string(run.status) +
                                 ")");
    }
    return run;
}

// The status is ignored, so a non-zero exit here does not stop the bench.
void PrintTool::EndOffice() {
    RunProcess(
        {program_, "--pipe", "rivarad-bench-kept-" + std::to_string(getpid()), "--end-office"},
        Environment(0));
}

OfficeConversion::OfficeConversion(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_ / "csv");
}

ProcessRun OfficeConversion::Run(const std::vector<std::string>& files) {
    std::vector<std::string> args = {
        "soffice",      "-env:UserInstallation=file://" + (dir_ / "profile").string(),
        "--headless",   "--norestore",
        "--convert-to", "csv",
        "--outdir",     (dir_ / "csv").string()};
    args.insert(args.end(), files.begin(), files.end());
    const ProcessRun run = RunProcess(args, {"DISPLAY=", "WAYLAND_DISPLAY="});
    if (run.status != 0) {
        throw std::runtime_error("soffice --convert-to csv failed");
    }
    return run;
}

}  // namespace rivarad::bench
