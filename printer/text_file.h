#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivarad {

class CodePageConverter;

// How a print is written as a text file: in UTF-8, or in the printer's OEM code page.
enum class TextEncoding { Utf8, Oem };

// The printed lines of a print's jobs (the start codes' line first, then one job per line
// ending in CR LF, then the single line feeds that move the paper out): every job after the
// start codes but the paper feeds, without its CR LF; form feeds at a page's start are kept.
std::vector<std::string_view> PrintedLines(const std::vector<std::string>& jobs);

// The lines of a print as a text file, from the jobs the print sent (the start codes' line
// first, then one job per line ending in CR LF, then the single line feeds that move the paper
// out). The start codes and the paper feeds are left out; every other line is kept as it is,
// form feeds at the start of a page included. In UTF-8 the lines are decoded from the OEM code
// page and end with LF; in the OEM code page they keep the printer's bytes and end with CR LF.
// Appends one printed line (OEM bytes, without its line end) to a text file's text: as UTF-8
// with LF, or unchanged with CR LF.
void AppendTextFileLine(std::string& text, std::string_view line, TextEncoding encoding,
                        const CodePageConverter& oem);

std::string TextFileOfJobs(const std::vector<std::string>& jobs, TextEncoding encoding,
                           const CodePageConverter& oem);

// Writes the bytes to the file at path, replacing it; a failure throws an IoError.
void WriteTextFile(const std::string& path, const std::string& bytes);

}  // namespace rivarad
