#pragma once

// What the bytes of a workbook file tell before, or instead of, the office: whether it can be
// opened at all, whether it is encrypted with a password, and how a text file is to be read.

#include <string>
#include <string_view>

namespace rivarad {

// "Cannot open <path>: <reason>", the form of every message about a workbook file.
std::string CannotOpen(const std::string& path, const std::string& reason);

// Refuses, naming the file, what no office could open as a workbook: a path that does not
// exist, a folder or another thing that is no regular file, a file that cannot be read, an
// empty file, an OpenDocument file that only a password opens. Throws std::runtime_error with the
// user's message.
void CheckWorkbookFile(const std::string& path);

// The message for a workbook that is protected by a password.
std::string PasswordProtectedMessage(const std::string& path);

// How a workbook file is encrypted.
enum class Encryption {
    None,
    // Only a password opens it: an OpenDocument package whose manifest lists encryption data.
    Password,
    // An Excel 97-2003 or 95 workbook whose globals carry a FILEPASS record, an Office file
    // packed into an encrypted compound file: Excel encrypts some files with its well-known
    // default password, which the office opens without asking; for the others it asks.
    MaybeDefaultPassword,
};
Encryption FileEncryption(const std::string& path);

// True when the name ends in .csv, .txt, .tsv or .tab (in any case): a text file that is read
// through the office's text import rather than its type detection.
bool IsTextFileName(std::string_view path);

// How a text file is read: its encoding and the separator of its fields.
struct TextFileFormat {
    enum class Encoding { Utf8, Utf16, Ansi } encoding = Encoding::Utf8;
    char separator = ',';
};

// The format of a text file as a user of this locale expects: UTF-8 when the bytes are valid
// UTF-8 (with or without a byte-order mark), UTF-16 with its byte-order mark, else the locale's
// ANSI code page; the separator is the one of ",", ";" and TAB that splits the first lines most
// consistently: one that splits every line before one that splits only some, then the one whose
// lines most often have the same number of fields (lines may differ in their number of fields),
// then the one with more fields. listSeparator is taken when it fits as well as the best, and
// when none splits at least half of the lines.
TextFileFormat DetectTextFormat(std::string_view bytes, char listSeparator);

// The same for a file, reading its beginning for the separator and all of it for the encoding.
TextFileFormat DetectTextFileFormat(const std::string& path, char listSeparator);

}  // namespace rivarad
