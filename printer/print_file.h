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
    // jobSent, when given, is told the number of jobs sent so far after each one.
    void Submit(RawPrinter& printer, const std::function<void(int)>& jobSent = {});
    // Closes the file if it is open; never throws.
    void Close() noexcept;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;  // the write buffer of file_
};

}  // namespace rivarad
