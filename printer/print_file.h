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
    // The same code with a message that names the file and says what became of it.
    IoError(int code, const std::string& message);
    int code() const { return code_; }

  private:
    int code_;
};

// The code of an IoError for a failed call's errno.
int IoErrorCode(int error);

// The message of an IoError code ("Disk full", "I/O error 29", ...).
std::string IoErrorText(int code);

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

// The jobs of a single LF that move the paper out after the lines of a print.
inline constexpr int kPaperFeedJobs = 5;

// ~/ToPrint.txt: one fixed print file per user.
std::string DefaultPrintFilePath();

// The intermediate print file: all lines of a print are written first, then read back and sent
// to the printer one job per line. The file is closed on every path, also when a step fails.
//
// Every print writes and reads back a file of its own, which no other process can name or change
// (an unnamed file in the path's directory, or where the file system has none, a new hidden
// file created exclusively beside the path). When the print ends, however it ends, that file
// is renamed onto the path in one step: prints at once never mix there, the path always holds
// one whole print, the last to end, and a symlink or other non-file at the path is replaced,
// never followed. No print waits for another. The file is put in place only when every line
// given was written: a print whose print file could not be written (a full disk) leaves the file
// of the last print as it was, and says so. Every failure names the print file.
class PrintFile {
  public:
    // How the print's own file is made: unnamed where the file system allows it, or always as a
    // hidden file beside the path (as on file systems without unnamed files).
    enum class OwnFile { UnnamedWherePossible, Named };

    explicit PrintFile(std::string path, OwnFile own = OwnFile::UnnamedWherePossible);
    ~PrintFile();
    PrintFile(const PrintFile&) = delete;
    PrintFile& operator=(const PrintFile&) = delete;

    // Creates the print's own file afresh and writes its first line: the printer's start codes
    // (byte 15, condensed print, unless told otherwise), CR LF. A path that a file cannot be
    // renamed onto (a directory) is refused here, before anything is written.
    void Create(std::string_view firstLine = "\x0f");
    // Writes the line's bytes, then CR LF.
    void AppendLine(std::string_view bytes);
    // Closes the file, reads it back line by line and hands each line plus CR LF to the
    // printer as a job of its own, then five jobs of a single LF; closes the file again and puts
    // it in place at the path.
    // jobSent, when given, is told the number of jobs sent so far after each one. At the first
    // job the printer does not accept, nothing more is sent and PrintStopped names the line,
    // the total and the reason. cancelled is asked before every job and while the spooler is
    // full; true ends the print with PrintCancelled. queueFull is told the line that waits
    // for room in a full spooler and the total, at every pause of the wait.
    void Submit(RawPrinter& printer, const std::function<void(int)>& jobSent = {},
                const std::function<bool()>& cancelled = {},
                const std::function<void(int line, int total)>& queueFull = {});
    // Closes the file if it is open and puts what it holds in place at the path; never throws.
    void Close() noexcept;

    const std::string& path() const { return path_; }

  private:
    void OpenOwnFile();
    void PutInPlace();
    void Discard() noexcept;
    // The write failed with errno error: the own file is dropped and an IoError names the path.
    [[noreturn]] void WriteFailed(int error);

    std::string path_;
    OwnFile ownKind_;
    int own_ = -1;               // the print's own file, open for reading and writing
    std::string ownName_;        // its name beside the path; empty for an unnamed file
    std::FILE* file_ = nullptr;  // a stream on a duplicate of own_, for writing or reading
    std::vector<char> buffer_;   // the write buffer of file_
    bool whole_ = false;         // every line given was written: it may be put in place
};

}  // namespace rivarad
