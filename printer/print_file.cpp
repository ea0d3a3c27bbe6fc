#include "print_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "home_directory.h"
#include "user_text.h"

namespace rivarad {
namespace {

constexpr char kLF = 10;
constexpr std::size_t kBufferSize = 256 * 1024;
constexpr int kFileNotOpen = 103;

std::string MessageFor(int code) {
    switch (code) {
        case 2:
            return Tr("PrintFile", "File not found");
        case 3:
            return Tr("PrintFile", "Invalid filename");
        case 4:
            return Tr("PrintFile", "Too many open files");
        case 5:
            return Tr("PrintFile", "File access denied");
        case 100:
            return Tr("PrintFile", "Read beyond end of file");
        case 101:
            return Tr("PrintFile", "Disk full");
        case 106:
            return Tr("PrintFile", "Invalid numeric input");
        default:
            return FormatText(Tr("PrintFile", "I/O error %1"), {std::to_string(code)});
    }
}

}  // namespace

// The error code that stands for a failed call's errno. Codes that would read as one of the
// named errors above without being one are moved out of their way.
int IoErrorCode(int error) {
    switch (error) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return 5;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return 101;
        case EBADF:
            return 6;
        case EIO:
            return 29;
        case 0:
            return 29;  // a failed write that left no errno
        default:
            break;
    }
    switch (error) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 100:
        case 101:
        case 106:
            return 1000 + error;
        default:
            return error;
    }
}

namespace {

[[noreturn]] void ThrowErrno(int error) {
    throw IoError(IoErrorCode(error));
}

// Splits the file's bytes into lines: a CR ends a line, an LF right after it belongs to the
// line end, an LF elsewhere is an ordinary byte, the byte 26 ends the file.
class LineSplitter {
  public:
    explicit LineSplitter(const std::function<void(const std::string&)>& line) : line_(line) {}

    // Takes the next bytes; false once the end of the file (byte 26) has been met.
    bool Feed(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            char c = data[i];
            if (skipLF_) {
                skipLF_ = false;
                if (c == kLF)
                    continue;
            }
            if (c == kPrintFileEnd) {
                Finish();
                return false;
            }
            if (c == kPrintFileLineEnd) {
                line_(current_);
                current_.clear();
                inLine_ = false;
                skipLF_ = true;
                continue;
            }
            current_ += c;
            inLine_ = true;
        }
        return true;
    }

    // The last line when the file does not end with a line end.
    void Finish() {
        if (inLine_)
            line_(current_);
        inLine_ = false;
        current_.clear();
    }

  private:
    const std::function<void(const std::string&)>& line_;
    std::string current_;
    bool inLine_ = false;
    bool skipLF_ = false;
};

}  // namespace

IoError::IoError(int code) : std::runtime_error(MessageFor(code)), code_(code) {}

IoError::IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

std::string IoErrorText(int code) {
    return MessageFor(code);
}

std::string DefaultPrintFilePath() {
    const std::filesystem::path home = HomeDirectory();
    return home.empty() ? "ToPrint.txt" : (home / "ToPrint.txt").string();
}

PrintFile::PrintFile(std::string path, OwnFile own) : path_(std::move(path)), ownKind_(own) {}

PrintFile::~PrintFile() {
    Close();
}

namespace {

// The directory the path lies in, where the print's own file is made so that renaming it onto
// the path stays within one file system.
std::string DirectoryOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// A name beside the path that no other print picks: hidden, the path's name, random letters.
std::string OwnNameBeside(const std::string& path) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(
        std::random_device{}() ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string name =
        DirectoryOf(path) + "/." + std::filesystem::path(path).filename().string() + ".";
    for (int i = 0; i < 12; ++i) {
        name += kLetters[random() % (sizeof kLetters - 1)];
    }
    return name;
}

// Creates a new file of that name, never opening one that is there (nor following a symlink).
int CreateExclusively(const std::string& name) {
    return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// A file system without unnamed files answers one of these.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The path must take a file renamed onto it: missing, a file, a symlink or another non-file
// (all replaced, none followed), but no directory.
void CheckReplaceable(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            ThrowErrno(EISDIR);
        }
    } else if (errno != ENOENT) {
        ThrowErrno(errno);
    }
}

// A stream over a duplicate of fd, so that closing the stream leaves fd open.
std::FILE* StreamOver(int fd, const char* mode) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        ThrowErrno(errno);
    }
    std::FILE* stream = fdopen(copy, mode);
    if (stream == nullptr) {
        const int error = errno;
        close(copy);
        ThrowErrno(error);
    }
    return stream;
}

}  // namespace

// An unnamed file in the path's directory, linked to a name only when it is put in place, so
// that a print that is killed leaves nothing behind; else an exclusively created hidden file.
void PrintFile::OpenOwnFile() {
    CheckReplaceable(path_);
    ownName_.clear();
    // Naming it later goes through /proc/self/fd.
    if (ownKind_ == OwnFile::UnnamedWherePossible && access("/proc/self/fd", X_OK) == 0) {
        own_ = open(DirectoryOf(path_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (own_ >= 0) {
            return;
        }
        if (!NoUnnamedFiles(errno)) {
            ThrowErrno(errno);
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = OwnNameBeside(path_);
        own_ = CreateExclusively(name);
        if (own_ >= 0) {
            ownName_ = std::move(name);
            return;
        }
        if (errno != EEXIST) {
            ThrowErrno(errno);
        }
    }
    ThrowErrno(EEXIST);
}

// Renames the print's own file onto the path in one step and lets go of it.
void PrintFile::PutInPlace() {
    const int own = own_;
    own_ = -1;
    std::string name = std::move(ownName_);
    ownName_.clear();
    int error = 0;
    if (name.empty()) {
        // Linked under a private name first: a link cannot replace what is at the path.
        const std::string self = "/proc/self/fd/" + std::to_string(own);
        for (int attempt = 0; attempt < 100 && name.empty(); ++attempt) {
            std::string candidate = OwnNameBeside(path_);
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                name = std::move(candidate);
            } else if (errno != EEXIST) {
                error = errno;
                break;
            }
        }
    }
    if (!name.empty() && std::rename(name.c_str(), path_.c_str()) != 0) {
        error = errno;
        unlink(name.c_str());
    }
    close(own);
    if (error != 0) {
        ThrowErrno(error);
    }
}

void PrintFile::Create(std::string_view firstLine) {
    Close();
    whole_ = false;
    try {
        OpenOwnFile();
        file_ = StreamOver(own_, "wb");
    } catch (const IoError& error) {
        Discard();
        throw IoError(error.code(),
                      FormatText(Tr("PrintFile", "The print file %1 cannot be created: %2"),
                                 {path_, error.what()}));
    }
    whole_ = true;
    buffer_.resize(kBufferSize);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    AppendLine(firstLine);
}

void PrintFile::AppendLine(std::string_view bytes) {
    if (!file_)
        throw IoError(kFileNotOpen);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fwrite("\r\n", 1, 2, file_) != 2) {
        WriteFailed(errno);
    }
}

void PrintFile::WriteFailed(int error) {
    whole_ = false;
    Discard();
    const int code = IoErrorCode(error);
    struct stat status {};
    const bool previous = lstat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    throw IoError(
        code, FormatText(previous ? Tr("PrintFile",
                                       "The print file %1 could not be written: %2; the "
                                       "print file of the last print is kept as it was")
                                  : Tr("PrintFile", "The print file %1 could not be written: %2"),
                         {path_, MessageFor(code)}));
}

// Drops the print's own file without putting it in place.
void PrintFile::Discard() noexcept {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (own_ >= 0) {
        if (!ownName_.empty())
            unlink(ownName_.c_str());
        close(own_);
    }
    own_ = -1;
    ownName_.clear();
}

namespace {

// Reads the open file from its start and hands every job it holds to job, in order.
void ForEachJob(std::FILE* file, const std::function<void(std::string_view)>& job) {
    std::function<void(const std::string&)> line = [&](const std::string& text) {
        job(text + "\r\n");
    };
    LineSplitter splitter(line);
    std::vector<char> chunk(kBufferSize);
    for (;;) {
        errno = 0;
        std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
        if (n == 0 && std::ferror(file))
            ThrowErrno(errno);
        if (n == 0) {
            splitter.Finish();
            break;
        }
        if (!splitter.Feed(chunk.data(), n))
            break;
    }
    for (int i = 0; i < kPaperFeedJobs; ++i)
        job("\n");
}

}  // namespace

std::string CancelledMessage(int sent, int total) {
    return FormatText(Tr("PrintFile", "Print cancelled after line %1 of %2"),
                      {std::to_string(sent), std::to_string(total)});
}

std::string QueueFullMessage(int line, int total) {
    return FormatText(Tr("PrintFile", "The printer queue is full: line %1 of %2 waits for room"),
                      {std::to_string(line), std::to_string(total)});
}

void PrintFile::Submit(RawPrinter& printer, const std::function<void(int)>& jobSent,
                       const std::function<bool()>& cancelled,
                       const std::function<void(int, int)>& queueFull) {
    if (!file_)
        throw IoError(kFileNotOpen);
    // Closing writes out what is buffered, and the sync what the file system has yet to
    // place; a full disk shows here.
    errno = 0;
    int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0 || fdatasync(own_) != 0)
        WriteFailed(errno);

    // Jobs that wait for the spooler's answer give way to a cancel, for the length of this
    // submission.
    printer.GiveUpWhen(cancelled);
    struct GiveUpEnds {
        RawPrinter& printer;
        ~GiveUpEnds() { printer.GiveUpWhen({}); }
    } giveUpEnds{printer};

    try {
        // Read back from the print's own file, which nothing else writes.
        if (lseek(own_, 0, SEEK_SET) != 0)
            ThrowErrno(errno);
        file_ = StreamOver(own_, "rb");
        // A first pass counts the jobs, so that a stop can name the total.
        int total = 0;
        ForEachJob(file_, [&](std::string_view) { ++total; });
        std::rewind(file_);
        int jobs = 0;
        auto keepWaiting = [&] {
            if (queueFull)
                queueFull(jobs + 1, total);
            return !(cancelled && cancelled());
        };
        ForEachJob(file_, [&](std::string_view job) {
            if (cancelled && cancelled())
                throw PrintCancelled(CancelledMessage(jobs, total));
            JobResult result = printer.SubmitJob(job, keepWaiting);
            if (result.outcome == JobResult::Outcome::Cancelled)
                throw PrintCancelled(CancelledMessage(jobs, total));
            if (!result.Accepted())
                throw PrintStopped(
                    FormatText(Tr("PrintFile", "The printer did not accept line %1 of %2: %3"),
                               {std::to_string(jobs + 1), std::to_string(total), result.reason}));
            ++jobs;
            if (jobSent)
                jobSent(jobs);
        });
    } catch (const IoError& error) {
        Close();
        throw IoError(error.code(),
                      FormatText(Tr("PrintFile", "The print file %1 could not be read back: %2"),
                                 {path_, error.what()}));
    } catch (...) {
        Close();
        throw;
    }
    closed = std::fclose(file_);
    file_ = nullptr;
    try {
        PutInPlace();
    } catch (const IoError& error) {
        throw IoError(error.code(),
                      FormatText(Tr("PrintFile", "The print file %1 could not be put in place: %2"),
                                 {path_, error.what()}));
    }
    if (closed != 0)
        ThrowErrno(EIO);
}

void PrintFile::Close() noexcept {
    if (!whole_) {
        Discard();
        return;
    }
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (own_ >= 0) {
        try {
            PutInPlace();
        } catch (const IoError&) {
            // The print's own failure, if any, is the one to report.
        }
    }
}

}  // namespace rivarad
