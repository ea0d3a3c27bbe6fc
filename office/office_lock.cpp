#include "office_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "office_uno.h"
#include "user_text.h"

namespace rivarad::office {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Use {
    Fd fd;  // the use lock file, locked shared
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
// bounded time.
void LockExclusive(int fd, const std::string& path, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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
        std::this_thread::sleep_for(50ms);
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

}  // namespace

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
    const std::string startPath = usePath.substr(0, usePath.size() - 5) + ".start.lock";
    startFd_ = OpenLockFile(startPath);
    LockExclusive(startFd_.get(), startPath, options.startTimeoutSeconds + 30);
    if (!uses.contains(pipeName_)) {
        Fd fd = OpenLockFile(usePath);
        LockShared(fd.get(), usePath);
        uses[pipeName_] = Use{std::move(fd), startPath};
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

void EndUses() {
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
                if (pid > 0 && IsHeadlessOfficeOn(pid, pipeName)) {
                    // An office that stopped answering would not answer the request to end
                    // either.
                    if (CallLimitPassed()) {
                        KillOffice(pid, 0);
                    } else {
                        TerminateOffice(pipeName, pid);
                    }
                }
                Record(use.fd.get(), 0);
            }
        } catch (const std::exception&) {
            // The office is then left to the next last user.
        }
        use.fd = Fd();  // closed, and with it the shared lock; the start lock closes next
    }
}

}  // namespace rivarad::office
