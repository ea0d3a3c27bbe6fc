/*
 * Carries the jobs across a restart: one process per state folder, unfinished jobs brought back as
 * held, and a quick end on a signal. LockStateDirectory takes a file lock that lasts as long as
 * the process. HoldInterruptedJobs edits the state file as text, so it has to run before that file
 * is loaded. EndPromptlyOnSignal adds a timer whose callback notices the signal, stops new jobs,
 * waits briefly for running ones, saves the state and exits.
 */
#include "job_recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "user_text.h"

namespace rivarad::printer_app {
namespace {

constexpr int kGraceSeconds = 3;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of name=VALUE among a state file line's options (name="VALUE" as PAPPL writes
// them); begin and end get the place of the value with its quotes.
std::string OptionValue(const std::string& line, const std::string& name, std::size_t* begin,
                        std::size_t* end) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // An escaped character is skipped with its backslash, so an escaped quote does not switch
        // quoted.
        if (line[i] == '\\') {
            ++i;
            continue;
        }
        if (line[i] == '"')
            quoted = !quoted;
        if (quoted || line[i] != ' ' || line.compare(i + 1, name.size() + 1, name + "=") != 0)
            continue;
        // The 2 covers the space and the equals sign: in Job id=12 state=5 the space before id is
        // at 3, so the value starts at 7 and stops at 9.
        const std::size_t start = i + 2 + name.size();
        std::size_t stop = line.find_first_of(" >", start);
        stop = stop == std::string::npos ? line.size() : stop;
        if (begin != nullptr)
            *begin = start;
        if (end != nullptr)
            *end = stop;
        std::string value = line.substr(start, stop - start);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

int IntegerOf(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        // Text without a number, or with one too large for int, becomes 0, which is neither of the
        // states HoldInterruptedJobs looks for.
        return 0;
    }
}

std::atomic<bool> endRequested{false};
pappl_system_t* endingSystem = nullptr;
std::string endingStateFile;
std::string endingSocket;  // the command line's socket, gone with the server
std::time_t endDeadline = 0;

// Only sets a flag, since a signal can interrupt code that holds locks; WatchForEnd does the work
// at its next tick.
void RequestEnd(int) {
    endRequested = true;
}

void FindProcessing(pappl_job_t* job, void* found) {
    if (papplJobGetState(job) == IPP_JSTATE_PROCESSING)
        *static_cast<bool*>(found) = true;
}

void CheckProcessing(pappl_printer_t* printer, void* found) {
    papplPrinterIterateActiveJobs(printer, FindProcessing, found, 1, 0);
}

void PausePrinter(pappl_printer_t* printer, void*) {
    papplPrinterPause(printer);
}

bool WatchForEnd(pappl_system_t* system, void*) {
    // The handlers go in at the first tick, not at registration, so they replace those set before
    // the timer runs.
    static bool installed = false;
    if (!installed) {
        // PAPPL's own handler waits for every queued job, a minute at most.
        std::signal(SIGTERM, RequestEnd);
        std::signal(SIGINT, RequestEnd);
        installed = true;
    }
    if (!endRequested)
        return true;
    // Zero means the end has not begun, so this block runs once. If it runs at second 100, the
    // deadline is 103: earlier ticks wait while a job is processing, and from 103 on the end comes
    // regardless.
    if (endDeadline == 0) {
        papplLog(system, PAPPL_LOGLEVEL_INFO, "Ending: no further job starts.");
        endDeadline = std::time(nullptr) + kGraceSeconds;
        papplSystemIteratePrinters(system, PausePrinter, nullptr);
        papplSystemShutdown(system);
    }
    bool processing = false;
    papplSystemIteratePrinters(system, CheckProcessing, &processing);
    if (processing && std::time(nullptr) < endDeadline)
        return true;
    // Saved after the wait, so that the file has the jobs as the grace time left them.
    papplSystemSaveState(system, endingStateFile.c_str());
    if (!endingSocket.empty())
        unlink(endingSocket.c_str());
    papplLog(system, PAPPL_LOGLEVEL_INFO, "Ended.");
    // _exit writes out no stdio buffers, so the flush has to come first.
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace

void LockStateDirectory(const std::string& directory, const std::string& name) {
    const std::string path = directory + "/" + name + ".lock";
    // Opened without O_TRUNC, because the file may hold the running owner's process id, which the
    // refusal below shows. O_CLOEXEC keeps the lock from living on in a program that this process
    // starts.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(
            FormatText(Tr("PrinterAppJobs", "cannot lock the state folder %1: %2"),
                       {directory, std::strerror(errno)}));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::string holder = ReadFile(path);
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
            holder.pop_back();
        close(fd);
        throw std::runtime_error(FormatText(Tr("PrinterApp",
                                               "the state folder %1 is in use by another "
                                               "rivarad-printer-app, process %2; stop it first or "
                                               "give this one a folder of its own with -o "
                                               "state-directory=FOLDER"),
                                            {directory, holder.empty() ? "?" : holder}));
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || write(fd, pid.data(), pid.size()) < 0) {
        // The lock holds all the same; only the name of the holder would be missing.
    }
    // The descriptor stays open, and the lock with it, until the process ends.
}

std::vector<std::pair<int, int>> HoldInterruptedJobs(const std::string& stateFile) {
    std::ifstream in(stateFile, std::ios::binary);
    if (!in)
        return {};
    std::vector<std::pair<int, int>> held;
    std::string text, line;
    int printerId = 0;
    bool changed = false;
    while (std::getline(in, line)) {
        // A job line is taken to belong to the last Printer line above it.
        if (line.rfind("<Printer ", 0) == 0)
            printerId = IntegerOf(OptionValue(line, "id", nullptr, nullptr));
        if (line.rfind("Job ", 0) == 0) {
            std::size_t begin = 0, end = 0;
            const int state = IntegerOf(OptionValue(line, "state", &begin, &end));
            if (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING) {
                // begin and end include any quotes, so state=5 and state="5" both become
                // state="4".
                line.replace(begin, end - begin, "\"" + std::to_string(IPP_JSTATE_HELD) + "\"");
                held.emplace_back(printerId, IntegerOf(OptionValue(line, "id", nullptr, nullptr)));
                changed = true;
            }
        }
        text += line + "\n";
    }
    in.close();
    if (changed) {
        // The new text goes to a file beside the old one and is then renamed over it, so a failed
        // write leaves the old state file whole.
        const std::string temporary = stateFile + ".tmp";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        std::error_code ignored;  // the state file keeps PAPPL's permissions
        std::filesystem::permissions(temporary, std::filesystem::status(stateFile).permissions(),
                                     ignored);
        // The stream is tested after its close, so bytes that failed only at the last flush count
        // as a failure too.
        if (!out || std::rename(temporary.c_str(), stateFile.c_str()) != 0)
            throw std::runtime_error(
                FormatText(Tr("PrinterAppJobs", "cannot write the state file %1"), {stateFile}));
    }
    return held;
}

void EndPromptlyOnSignal(pappl_system_t* system, const std::string& stateFile,
                         const std::string& socketPath) {
    // Set before the timer is added, because the callback is given no data and reads these
    // instead.
    endingSystem = system;
    endingStateFile = stateFile;
    endingSocket = socketPath;
    papplSystemAddTimerCallback(system, 0, 1, WatchForEnd, nullptr);
}

}  // namespace rivarad::printer_app
