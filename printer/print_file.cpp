#include "print_file.h"

#include <cerrno>
#include <filesystem>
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

std::string DefaultPrintFilePath() {
    const std::filesystem::path home = HomeDirectory();
    return home.empty() ? "ToPrint.txt" : (home / "ToPrint.txt").string();
}

PrintFile::PrintFile(std::string path) : path_(std::move(path)) {}

PrintFile::~PrintFile() {
    Close();
}

void PrintFile::Create(std::string_view firstLine) {
    Close();
    errno = 0;
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_)
        ThrowErrno(errno);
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
        int error = errno;
        Close();
        ThrowErrno(error);
    }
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
    for (int i = 0; i < 5; ++i)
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
    // Closing writes out what is buffered; a full disk shows here.
    errno = 0;
    int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0)
        ThrowErrno(errno);

    errno = 0;
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_)
        ThrowErrno(errno);
    try {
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
            JobResult result = printer.PrintToDefaultPrinter(job, keepWaiting);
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
    } catch (...) {
        Close();
        throw;
    }
    errno = 0;
    closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0)
        ThrowErrno(errno);
}

void PrintFile::Close() noexcept {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

}  // namespace rivarad
