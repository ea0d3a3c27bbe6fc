#include "office_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "office_uno.h"
#include "user_text.h"

extern char** environ;

namespace rivarad::office {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Use {
    Fd fd;  // the use lock file, locked shared
    std::string usePath;
    std::string startPath;
};

std::map<std::string, Use> uses;  // by pipe name

// A pipe name as part of a file name.
std::string FileNamePart(const std::string& pipeName) {
    std::string part;
    for (char c : pipeName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        part += plain ? c : '_';
    }
    return part;
}

Fd OpenLockFile(const std::string& path) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        throw std::runtime_error(
            FormatText(Tr("Office", "LibreOffice cannot be used: cannot open the lock file %1: %2"),
                       {path, std::strerror(errno)}));
    }
    return fd;
}

// Waits for the exclusive lock while another process starts or ends the office, for a
// bounded time. A lock cannot be waited for with a time limit: it is tried again, soon at
// first (a connect to a running office holds it for milliseconds), then every 50 ms.
void LockExclusive(int fd, const std::string& path, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto pause = 1ms;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            throw std::runtime_error(
                FormatText(Tr("Office", "LibreOffice cannot be used: cannot lock %1: %2"),
                           {path, std::strerror(errno)}));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error(
                FormatText(Tr("Office",
                              "LibreOffice cannot be used: another Rivarad process has "
                              "been starting or ending it for %1 s (%2)"),
                           {std::to_string(seconds), path}));
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

void LockShared(int fd, const std::string& path) {
    while (flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR) {
            throw std::runtime_error(
                FormatText(Tr("Office", "LibreOffice cannot be used: cannot lock %1: %2"),
                           {path, std::strerror(errno)}));
        }
    }
}

pid_t RecordedOffice(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? static_cast<pid_t>(std::atol(text)) : 0;
}

void Record(int fd, pid_t pid) {
    const std::string text = pid > 0 ? std::to_string(pid) + "\n" : "";
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        // Without the record the office is not ended by another process; this one still ends
        // it when it is the last user, from its own list.
    }
}

// Whether pid still is the headless office on the pipe: a process id may have been reused.
bool IsHeadlessOfficeOn(pid_t pid, const std::string& pipeName) {
    const std::string cmdline = ProcessFile(pid, "cmdline");
    auto has = [&](const std::string& arg) {
        return cmdline.find(std::string(1, '\0') + arg + '\0') != std::string::npos;
    };
    return has("--accept=pipe,name=" + pipeName + ";urp;") && has("--headless");
}

void WriteKeep(int fd, const std::string& text) {
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        // A keeper that cannot read its time ends the office at its next look, as if it was up.
    }
}

// Forgets the keep time and any request to end of the office of the use lock.
void ClearKeep(const std::string& usePath) {
    const Fd keep(open(KeepPath(usePath).c_str(), O_RDWR | O_CLOEXEC));
    if (keep.valid()) {
        WriteKeep(keep.get(), "");
    }
}

// Ends the office on the pipe, now that nobody uses it.
void EndOffice(const std::string& pipeName, pid_t pid) {
    // An office that stopped answering would not answer the request to end either.
    if (CallLimitPassed()) {
        KillOffice(pid, 0);
    } else {
        TerminateOffice(pipeName, pid);
    }
}

// Whether a keeper can tell when the user's login ends: by the folder XDG_RUNTIME_DIR, which
// goes away with the login, else by the end of the session leader, unless that is this process,
// which ends now.
bool LoginWatchable() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        struct stat status {};
        return stat(runtime, &status) == 0 && S_ISDIR(status.st_mode);
    }
    const pid_t leader = getsid(0);
    return leader > 0 && leader != getpid() && kill(leader, 0) == 0;
}

// Starts the keeper of the office in a session of its own, handing it the keep file, whose lock
// it then holds, as descriptor 3. True when it was started.
bool StartKeeper(const std::vector<std::string>& command, int keepFd, const std::string& pipeName,
                 const std::string& usePath, pid_t pid) {
    std::vector<std::string> args = command;
    args.insert(args.end(), {pipeName, usePath, std::to_string(pid), std::to_string(getsid(0))});
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // Above the three standard descriptors whatever keepFd is, so that dup2 makes a new one.
    const Fd handed(fcntl(keepFd, F_DUPFD_CLOEXEC, 10));
    if (!handed.valid()) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, handed.get(), 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Away from the terminal: its hang-up must not end the keeper, which ends the office then.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t keeper = 0;
    const int result = posix_spawn(&keeper, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0;
}

// Keeps the office for keeping.seconds after this, its last use: true when it is kept, by a
// keeper that runs already (and reads the new time) or by one started now.
bool KeepOffice(const Use& use, const std::string& pipeName, pid_t pid,
                const OfficeKeeping& keeping) {
    if (keeping.seconds <= 0 || keeping.keeperCommand.empty() || !LoginWatchable()) {
        return false;
    }
    const Fd keep(open(KeepPath(use.usePath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!keep.valid() || ReadKeepState(keep.get()).kind == KeepState::Kind::End) {
        return false;
    }
    const std::int64_t until =
        BootTimeNanoseconds() + static_cast<std::int64_t>(keeping.seconds) * 1000000000;
    WriteKeep(keep.get(), "until " + std::to_string(until) + "\n");
    if (flock(keep.get(), LOCK_EX | LOCK_NB) != 0) {
        return true;  // its keeper holds the lock
    }
    return StartKeeper(keeping.keeperCommand, keep.get(), pipeName, use.usePath, pid);
}

}  // namespace

std::string StartLockPath(const std::string& usePath) {
    return usePath.substr(0, usePath.size() - 5) + ".start.lock";
}

std::string KeepPath(const std::string& usePath) {
    return usePath.substr(0, usePath.size() - 5) + ".keep";
}

std::int64_t BootTimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

KeepState ReadKeepState(int keepFd) {
    char text[64] = {};
    const ssize_t n = pread(keepFd, text, sizeof text - 1, 0);
    KeepState state;
    const std::string line(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (line.starts_with("end")) {
        state.kind = KeepState::Kind::End;
    } else if (line.starts_with("until ")) {
        state.kind = KeepState::Kind::Until;
        state.until = std::atoll(line.c_str() + 6);
    }
    return state;
}

std::string UseLockPath(const std::string& userInstallation, const std::string& pipeName) {
    std::string profile = ProfilePath(userInstallation);
    if (profile.empty()) {
        profile = ProfilePath({});  // a profile that is no file: the lock goes beside the default
    }
    while (profile.size() > 1 && profile.back() == '/') {
        profile.pop_back();
    }
    return profile + ".rivarad-" + FileNamePart(pipeName) + ".lock";
}

OfficeStart::OfficeStart(const OfficeOptions& options) : pipeName_(options.pipeName) {
    const std::string usePath = UseLockPath(options.userInstallation, options.pipeName);
    const std::string startPath = StartLockPath(usePath);
    startFd_ = OpenLockFile(startPath);
    LockExclusive(startFd_.get(), startPath, options.startTimeoutSeconds + 30);
    if (!uses.contains(pipeName_)) {
        Fd fd = OpenLockFile(usePath);
        LockShared(fd.get(), usePath);
        uses[pipeName_] = Use{std::move(fd), usePath, startPath};
    }
}

OfficeLoad::OfficeLoad(const OfficeOptions& options) {
    const std::string usePath = UseLockPath(options.userInstallation, options.pipeName);
    const std::string loadPath = usePath.substr(0, usePath.size() - 5) + ".load.lock";
    try {
        fd_ = OpenLockFile(loadPath);
        LockExclusive(fd_.get(), loadPath, options.callLimitSeconds);
    } catch (const std::runtime_error&) {
        // Without the lock the load still runs, as it would with another program's loads.
    }
}

OfficeLoad::~OfficeLoad() = default;

OfficeStart::~OfficeStart() = default;

void OfficeStart::RecordStartedHeadless(pid_t pid) {
    Record(uses.at(pipeName_).fd.get(), pid);
    // A new office, without an earlier one's keep time or request to end.
    ClearKeep(uses.at(pipeName_).usePath);
}

pid_t OfficeStart::RecordedHeadless() const {
    const pid_t pid = RecordedOffice(uses.at(pipeName_).fd.get());
    return pid > 0 && IsHeadlessOfficeOn(pid, pipeName_) ? pid : 0;
}

void OfficeStart::ForgetRecorded(pid_t pid) {
    const int fd = uses.at(pipeName_).fd.get();
    if (RecordedOffice(fd) == pid) {
        Record(fd, 0);
    }
}

void EndUses(const OfficeKeeping& keeping) {
    auto ending = std::move(uses);
    uses.clear();
    for (auto& [pipeName, use] : ending) {
        const Fd startFd(open(use.startPath.c_str(), O_RDWR | O_CLOEXEC));
        try {
            if (startFd.valid()) {
                LockExclusive(startFd.get(), use.startPath, 60);
            }
            // Converting the shared lock gives it up first: a process that fails here is no
            // user any more, and the last one still succeeds.
            if (flock(use.fd.get(), LOCK_EX | LOCK_NB) == 0) {
                const pid_t pid = RecordedOffice(use.fd.get());
                const bool headless = pid > 0 && IsHeadlessOfficeOn(pid, pipeName);
                if (headless && KeepOffice(use, pipeName, pid, keeping)) {
                    use.fd = Fd();
                    continue;
                }
                if (headless) {
                    EndOffice(pipeName, pid);
                    ClearKeep(use.usePath);
                }
                Record(use.fd.get(), 0);
            }
        } catch (const std::exception&) {
            // The office is then left to the next last user.
        }
        use.fd = Fd();  // closed, and with it the shared lock; the start lock closes next
    }
}

KeeperStep EndKeptOfficeIfDue(const std::string& usePath, const std::string& pipeName, pid_t pid,
                              bool now) {
    const std::string startPath = StartLockPath(usePath);
    const Fd startFd = OpenLockFile(startPath);
    LockExclusive(startFd.get(), startPath, kOfficeCallLimitSeconds);
    const Fd useFd = OpenLockFile(usePath);
    if (RecordedOffice(useFd.get()) != pid || !IsHeadlessOfficeOn(pid, pipeName)) {
        return KeeperStep::Gone;
    }
    const Fd keep = OpenLockFile(KeepPath(usePath));
    const KeepState state = ReadKeepState(keep.get());
    if (!now && state.kind == KeepState::Kind::Until && BootTimeNanoseconds() < state.until) {
        return KeeperStep::KeepOn;
    }
    if (flock(useFd.get(), LOCK_EX | LOCK_NB) != 0) {
        return KeeperStep::InUse;
    }
    EndOffice(pipeName, pid);
    Record(useFd.get(), 0);
    WriteKeep(keep.get(), "");
    return KeeperStep::Ended;
}

KeptOfficeEnd EndKeptOfficeNow(const OfficeOptions& options) {
    const std::string usePath = UseLockPath(options.userInstallation, options.pipeName);
    const std::string startPath = StartLockPath(usePath);
    const Fd startFd = OpenLockFile(startPath);
    LockExclusive(startFd.get(), startPath, options.startTimeoutSeconds + 30);
    const Fd useFd = OpenLockFile(usePath);
    const pid_t pid = RecordedOffice(useFd.get());
    if (pid <= 0 || !IsHeadlessOfficeOn(pid, options.pipeName)) {
        return KeptOfficeEnd::None;
    }
    const Fd keep = OpenLockFile(KeepPath(usePath));
    if (flock(useFd.get(), LOCK_EX | LOCK_NB) != 0) {
        WriteKeep(keep.get(), "end\n");
        return KeptOfficeEnd::AfterPrints;
    }
    EndOffice(options.pipeName, pid);
    Record(useFd.get(), 0);
    WriteKeep(keep.get(), "");
    return KeptOfficeEnd::Ended;
}

}  // namespace rivarad::office
