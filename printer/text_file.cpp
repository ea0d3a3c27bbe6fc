/*
 * Turns the jobs of a print into the text of a file and stores such text on disk. TextFileOfJobs
 * gets the lines from PrintedLines and passes each to AppendTextFileLine, which settles its
 * encoding and line end; WriteTextFile writes whatever bytes it is given and reports a failure as
 * an IoError.
 */
#include "text_file.h"

#include <cerrno>
#include <cstdio>

#include "codepage.h"
#include "print_file.h"
#include "user_text.h"

namespace rivarad {

// The views point into the strings of jobs, so jobs must stay alive and unchanged while they are
// used.
std::vector<std::string_view> PrintedLines(const std::vector<std::string>& jobs) {
    std::vector<std::string_view> lines;
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        std::string_view line = jobs[i];
        if (line == "\n") {
            continue;  // a paper feed after the table
        }
        // A job of nothing but CR LF becomes an empty line and is kept, so blank lines survive.
        if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") {
            line.remove_suffix(2);
        }
        lines.push_back(line);
    }
    return lines;
}

void AppendTextFileLine(std::string& text, std::string_view line, TextEncoding encoding,
                        const CodePageConverter& oem) {
    if (encoding == TextEncoding::Utf8) {
        text += oem.OemToUtf8(line);
        text += '\n';
    } else {
        text += line;
        text += "\r\n";
    }
}

std::string TextFileOfJobs(const std::vector<std::string>& jobs, TextEncoding encoding,
                           const CodePageConverter& oem) {
    std::string text;
    for (const std::string_view line : PrintedLines(jobs)) {
        AppendTextFileLine(text, line, encoding, oem);
    }
    return text;
}

void WriteTextFile(const std::string& path, const std::string& bytes) {
    const auto failed = [&path](int error) {
        const int code = IoErrorCode(error);
        return IoError(code,
                       FormatText(Tr("PrintFile", "The text file %1 could not be written: %2"),
                                  {path, IoErrorText(code)}));
    };
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw failed(errno);
    }
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which may set errno anew.
    int error = errno;
    // Closing flushes the buffered bytes, so a full disk may show up only here.
    if (std::fclose(file) != 0 && written) {
        throw failed(errno);
    }
    if (!written) {
        throw failed(error);
    }
}

}  // namespace rivarad
