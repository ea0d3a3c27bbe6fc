#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "raw_printer.h"

namespace rivarad {

// A failed operation on the print file, with the code its message stands for
// (2 "File not found", 5 "File access denied", 101 "Disk full", ... else "I/O error %d").
class IoError : public std::runtime_error {
  public:
    explicit IoError(int code);
    int code() const { return code_; }

  private:
    int code_;
};

// The code of an IoError for a failed call's errno.
int IoErrorCode(int error);

// A print that stopped at a line the spooler did not accept; nothing after it was sent.
class PrintStopped : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A print ended on the user's request between two lines.
class PrintCancelled : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Печать прервана" with the lines sent so far.
std::string CancelledMessage(int sent, int total);

// What the user is told while a line waits for room in a full printer queue.
std::string QueueFullMessage(int line, int total);

// The bytes at which the print file is cut when it is read back: a line ends at a CR, the file
// at byte 26. No line can carry them.
inline constexpr char kPrintFileLineEnd = 13;
inline constexpr char kPrintFileEnd = 26;

// ~/ToPrint.txt: one fixed print file per user.
std::string DefaultPrintFilePath();

// The intermediate print file: all lines of a print are written first, then read back and sent
// to the printer one job per line. The file is closed on every path, also when a step fails.
class PrintFile {
  public:
    explicit PrintFile(std::string path);
    ~PrintFile();
    PrintFile(const PrintFile&) = delete;
    PrintFile& operator=(const PrintFile&) = delete;

    // Creates the file afresh (or empties it) and writes its first line: the printer's start
    // codes (byte 15, condensed print, unless told otherwise), CR LF.
    void Create(std::string_view firstLine = "\x0f");
    // Writes the line's bytes, then CR LF.
    void AppendLine(std::string_view bytes);
    // Closes the file, reads it back line by line and hands each line plus CR LF to the
    // printer as a job of its own, then five jobs of a single LF; closes the file again.
    // jobSent, when given, is told the number of jobs sent so far after each one. At the first
    // job the printer does not accept, nothing more is sent and PrintStopped names the line,
    // the total and the reason. cancelled is asked before every job and while the spooler is
    // full; true ends the print with PrintCancelled. queueFull is told the line that waits
    // for room in a full spooler and the total, at every pause of the wait.
    void Submit(RawPrinter& printer, const std::function<void(int)>& jobSent = {},
                const std::function<bool()>& cancelled = {},
                const std::function<void(int line, int total)>& queueFull = {});
    // Closes the file if it is open; never throws.
    void Close() noexcept;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;  // the write buffer of file_
};

}  // namespace rivarad
