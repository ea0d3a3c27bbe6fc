/*
 * Turns registry text files into a RegistryDocument in memory and back, and updates such a file
 * under a lock. Loading passes the bytes through DecodeFile, which settles the encoding, to
 * Parser, which fills the document by way of a RegistryIndex. UpdateRegistryFile resolves links,
 * takes the lock, loads the file anew, lets the caller's function change the document and, if that
 * returns true, writes the text to a temporary file that is renamed over the old one. Files are
 * read as UTF-16LE, UTF-8 or ANSI, but written as version 5 text in UTF-8 without a mark.
 */
#include "registry_file.h"

#include "codepage.h"
#include "file_descriptor.h"
#include "unicode_text.h"
#include "user_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace rivarad {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

// Folds only A to Z, whatever the locale. The bytes of multi-byte UTF-8 characters pass unchanged,
// so names that differ in the case of an accented letter are different names.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// ---- Parsing -------------------------------------------------------------------------------

struct Decoded {
    std::string text;  // UTF-8
    bool regedit4 = false;
    // Used only with regedit4, and DecodeFile then replaces it with the page from the environment.
    int ansiPage = 1252;
};

// The carriage return is cut too, so that lines ending in CR LF and in LF alone read the same.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// Without a line feed, find gives npos and substr takes the whole text as the first line.
std::string_view FirstLine(std::string_view s) {
    return TrimRight(s.substr(0, s.find('\n')));
}

// The order of the tests matters: a byte order mark decides first, then a bare REGEDIT4 line means
// ANSI bytes, and the rest is taken as UTF-8, the form that RegistryTextOf writes. The header of
// these other forms is checked only after decoding, since in UTF-16 its raw bytes would not match.
Decoded DecodeFile(std::string_view bytes, const std::string& source) {
    Decoded d;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        d.text = Utf16LeToUtf8(bytes.substr(2));
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        d.text = bytes.substr(3);
    } else if (FirstLine(bytes) == kHeader4) {
        d.regedit4 = true;
        d.ansiPage = CodePagesFromEnvironment().ansi;
        d.text = AnsiToUtf8(bytes, d.ansiPage);
        return d;
    } else {
        d.text = bytes;
    }
    const std::string_view header = FirstLine(d.text);
    if (header == kHeader4) {
        // Text in hex form is in the ANSI page of the locale, as in a file without the mark.
        d.regedit4 = true;
        d.ansiPage = CodePagesFromEnvironment().ansi;
    } else if (header != kHeader5) {
        throw RegistryParseError(source, 1, "not a registry file (unknown first line)");
    }
    return d;
}

// Reads the lines in one pass: a section line sets key_, and the value lines after it go into that
// key. It keeps references to the decoded text, the source name and the cancel function, so these
// must outlive it. Run moves the document out, so a parser serves for one run.
class Parser {
  public:
    Parser(const Decoded& decoded, const std::string& source,
           const std::function<bool()>& cancelled)
        : decoded_(decoded), source_(source), cancelled_(cancelled) {}

    RegistryDocument Run() {
        std::string_view rest = decoded_.text;
        lines_.clear();
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            lines_.push_back(TrimRight(rest.substr(0, end)));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            // The cancel function is asked only when index_ is a multiple of 4096, which keeps its
            // cost away from the other lines.
            if (cancelled_ && index_ % 4096 == 0 && cancelled_())
                throw RegistryCancelled(source_ + ": cancelled");
            ParseLine(TrimLeft(lines_[index_]));
        }
        return std::move(doc_);
    }

  private:
    [[noreturn]] void Fail(const std::string& reason) const {
        // index_ counts from 0 and the message from 1. For a hex value spread over several lines
        // it names the last line taken in, not the one with the value's name.
        throw RegistryParseError(source_, int(index_) + 1, reason);
    }

    void ParseLine(std::string_view line) {
        // Checked before comments are skipped, so a comment with invalid UTF-8 also makes the file
        // fail.
        if (!IsValidUtf8(line))
            Fail(Tr("RegistryFile", "invalid UTF-8 text"));
        if (line.empty() || line[0] == ';')
            return;
        if (line[0] == '[')
            return ParseSection(line);
        if (key_ == kNoKey)
            Fail(Tr("RegistryFile", "value outside of a key"));
        ParseValueLine(line);
    }

    void ParseSection(std::string_view line) {
        // The line is not empty here, so back() is allowed. At least three characters leave a path
        // of one or more, which path[0], front() and back() below need: "[]" fails and "[A]"
        // passes.
        if (line.back() != ']' || line.size() < 3)
            Fail(Tr("RegistryFile", "key line without closing bracket"));
        const std::string_view path = line.substr(1, line.size() - 2);
        if (path[0] == '-')
            Fail(Tr("RegistryFile", "deleting a key is not supported"));
        // Refuses empty parts in the path: "\A", "A\" and "A\\B" all fail.
        if (path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != path.npos) {
            Fail(Tr("RegistryFile", "invalid key path"));
        }
        // A section whose path was seen before, in whatever ASCII case, gives the index of the
        // first one, so its values are merged there. An index is kept because a pointer into the
        // key vector could dangle once another key is added.
        key_ = names_.Create(std::string(path));
    }

    // The name stays empty for @, the default value of the key. A quoted empty name gives the same
    // empty name and so means the same value.
    void ParseValueLine(std::string_view line) {
        std::string name;
        std::size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else if (line[0] == '"') {
            name = ReadQuoted(line, pos);
        } else {
            Fail(Tr("RegistryFile", "value line must begin with a quoted name or @"));
        }
        // No blank is allowed on either side of the equals sign: one before it fails here, one
        // after it fails in ParseData as unknown data.
        if (pos >= line.size() || line[pos] != '=')
            Fail(Tr("RegistryFile", "'=' expected after the value name"));
        // When a name comes twice in a key, the later data wins but keeps the place and spelling
        // of the first.
        names_.Set(key_, name, ParseData(line.substr(pos + 1)));
    }

    // A quoted text at line[pos] with \\ and \" escapes; pos ends after the closing quote.
    std::string ReadQuoted(std::string_view line, std::size_t& pos) {
        // On entry pos is at the opening quote. The five characters "\\a" with their quotes give
        // the two characters \a. A line feed cannot occur in the text, as the lines were split
        // before.
        std::string out;
        for (++pos; pos < line.size(); ++pos) {
            const char c = line[pos];
            if (c == '"') {
                ++pos;
                return out;
            }
            if (c == '\\') {
                if (pos + 1 >= line.size() || (line[pos + 1] != '\\' && line[pos + 1] != '"')) {
                    Fail(Tr("RegistryFile", "invalid escape in a quoted text"));
                }
                out += line[++pos];
                continue;
            }
            out += c;
        }
        Fail(Tr("RegistryFile", "quoted text without closing quote"));
    }

    // The first characters choose the form: a quote for REG_SZ, then dword: and hex. The prefixes
    // are compared with their case, so DWORD:1 ends as unknown data.
    RegistryValue ParseData(std::string_view data) {
        if (data.empty())
            Fail(Tr("RegistryFile", "value data missing"));
        if (data[0] == '"') {
            std::size_t pos = 0;
            std::string text = ReadQuoted(data, pos);
            if (pos != data.size())
                Fail(Tr("RegistryFile", "text after the closing quote"));
            return RegistryValue::String(text);
        }
        if (data == "-")
            Fail(Tr("RegistryFile", "deleting a value is not supported"));
        if (data.starts_with("dword:"))
            return ParseDword(data.substr(6));
        if (data.starts_with("hex"))
            return ParseHex(data.substr(3));
        Fail(Tr("RegistryFile", "unknown value data"));
    }

    RegistryValue ParseDword(std::string_view digits) {
        // Eight digits of four bits fill the 32 bits exactly; a ninth would push the first one
        // out. For "1f" v goes 1, then 1 * 16 + 15 = 31. ffffffff becomes -1 in the signed value
        // with the same bits.
        if (digits.empty() || digits.size() > 8)
            Fail(Tr("RegistryFile", "dword needs one to eight hex digits"));
        std::uint32_t v = 0;
        for (char c : digits) {
            const int d = HexValue(c);
            if (d < 0)
                Fail(Tr("RegistryFile", "invalid hex digit in a dword"));
            v = v << 4 | std::uint32_t(d);
        }
        return RegistryValue::Dword(std::int32_t(v));
    }

    RegistryValue ParseHex(std::string_view rest) {
        std::uint32_t type = REG_BINARY;
        if (!rest.empty() && rest[0] == '(') {
            const std::size_t close = rest.find(')');
            // close is also the number of digits plus one, so 2 to 9 admits one to eight digits.
            // In "(2):" the bracket is at 2, the one digit is read and the type becomes 2. Plain
            // hex: without brackets keeps REG_BINARY.
            if (close == rest.npos || close < 2 || close > 9)
                Fail(Tr("RegistryFile", "invalid hex(type)"));
            type = 0;
            for (char c : rest.substr(1, close - 1)) {
                const int d = HexValue(c);
                if (d < 0)
                    Fail(Tr("RegistryFile", "invalid hex(type)"));
                type = type << 4 | std::uint32_t(d);
            }
            rest = rest.substr(close + 1);
        }
        if (rest.empty() || rest[0] != ':')
            Fail(Tr("RegistryFile", "':' expected after hex"));
        std::string bytes = ReadHexBytes(rest.substr(1));
        RegistryValue value{type, {}};
        // Text is held in memory as UTF-8 whatever the file's encoding, and other types as raw
        // bytes. AppendValue turns text back into UTF-16LE when it writes the hex form.
        value.data = IsTextType(type) ? TextFromFile(bytes) : bytes;
        return value;
    }

    static bool IsTextType(std::uint32_t type) {
        return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    }

    // Text data in hex form: UTF-16LE in version 5 files, ANSI bytes in REGEDIT4 ones.
    std::string TextFromFile(const std::string& bytes) const {
        return decoded_.regedit4 ? AnsiToUtf8(bytes, decoded_.ansiPage) : Utf16LeToUtf8(bytes);
    }

    // Comma-separated hex bytes; a line ending in a backslash continues on the next line.
    std::string ReadHexBytes(std::string_view list) {
        std::string joined;
        for (;;) {
            list = TrimRight(list);
            // The last line has no trailing backslash. An empty list is allowed, so "hex:" gives a
            // value with no data.
            if (list.empty() || list.back() != '\\') {
                joined += list;
                break;
            }
            list.remove_suffix(1);
            joined += list;
            if (index_ + 1 >= lines_.size())
                Fail(Tr("RegistryFile", "continued line at the end of the file"));
            // Moving index_ itself keeps Run from parsing the continuation line again as a line of
            // its own.
            list = TrimLeft(lines_[++index_]);
        }
        std::string bytes;
        std::size_t pos = 0;
        while (pos < joined.size()) {
            while (pos < joined.size() && (joined[pos] == ' ' || joined[pos] == '\t'))
                ++pos;
            if (pos >= joined.size())
                break;
            const int hi = HexValue(joined[pos]);
            // Each byte needs two digits. A single one at the end of the list gives lo = -1 and
            // fails instead of being read as a small number.
            const int lo = pos + 1 < joined.size() ? HexValue(joined[pos + 1]) : -1;
            if (hi < 0 || lo < 0)
                Fail(Tr("RegistryFile", "invalid hex byte"));
            bytes += char(hi << 4 | lo);
            pos += 2;
            while (pos < joined.size() && (joined[pos] == ' ' || joined[pos] == '\t'))
                ++pos;
            if (pos < joined.size()) {
                if (joined[pos] != ',')
                    Fail(Tr("RegistryFile", "',' expected between hex bytes"));
                ++pos;
                if (pos >= joined.size())
                    Fail(Tr("RegistryFile", "hex byte expected after ','"));
            }
        }
        return bytes;
    }

    // Gives -1 for a character that is no hex digit, which callers must test before shifting the
    // result.
    static int HexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = LowerAscii(c);
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    const Decoded& decoded_;
    const std::string& source_;
    // Views into decoded_.text, cut at the right; they hold no text of their own.
    std::vector<std::string_view> lines_;
    std::size_t index_ = 0;
    static constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
    RegistryDocument doc_;
    // Must be declared after doc_: members are initialised in order of declaration, and the
    // constructor of the index walks the document.
    RegistryIndex names_{doc_};
    std::size_t key_ = kNoKey;  // the index of the key of the section being read
    const std::function<bool()>& cancelled_;
};

// ---- Writing -------------------------------------------------------------------------------

std::string Escaped(std::string_view text) {
    // Escapes just the two characters that ReadQuoted accepts after a backslash, so the text reads
    // back the same: C:\a is written as C:\\a.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// A text that fits a quoted one-line "name"="text": one NUL at the end and none before it,
// no line break, valid UTF-8.
bool FitsQuotedText(const RegistryValue& value) {
    // REG_EXPAND_SZ does not qualify, because a quoted text is read back as REG_SZ and the type
    // would be lost.
    if (value.type != REG_SZ || value.data.empty() || value.data.back() != '\0')
        return false;
    const std::string_view text(value.data.data(), value.data.size() - 1);
    // The length 3 is given because a view made from the literal alone would end at its leading
    // NUL and search for nothing.
    return text.find_first_of(std::string_view("\0\r\n", 3)) == text.npos && IsValidUtf8(text);
}

// hex bytes as the registry editor wraps them: lines of at most 80 characters, each but the
// last ending in a backslash, continuation lines indented by two blanks.
void AppendHex(std::string& out, std::size_t lineStart, std::string_view bytes) {
    static const char* kDigits = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        // No comma after the last byte, since ReadHexBytes expects another byte after one.
        if (i + 1 == bytes.size())
            break;
        out += ',';
        // At 76 characters one more byte with its comma makes 79, and the backslash 80; from 77 on
        // the line is broken. A continuation line thus takes 25 bytes: 2 + 25 * 3 = 77, and the
        // backslash makes 78.
        if (out.size() - lineStart > 76) {
            out += "\\\n  ";
            // The two blanks of the indent count as part of the new line.
            lineStart = out.size() - 2;
        }
    }
}

// Picks the shortest form that reads back to the same type and data: quoted text, then dword, then
// hex with the type number. A REG_DWORD whose data is not four bytes long goes out as hex, so that
// its length is kept.
void AppendValue(std::string& out, const std::string& name, const RegistryValue& value) {
    const std::size_t lineStart = out.size();
    out += name.empty() ? std::string("@") : "\"" + Escaped(name) + "\"";
    out += '=';
    if (FitsQuotedText(value)) {
        // The final NUL is left out of the quoted form; RegistryValue::String adds it again on
        // reading.
        out += "\"" + Escaped(std::string_view(value.data).substr(0, value.data.size() - 1)) + "\"";
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        char buf[16];
        std::uint32_t v = 0;
        // The data is little-endian, so the last byte is taken first: 01 02 00 00 gives 0x0201 and
        // is written as dword:00000201.
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(value.data[i]);
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        out += buf;
    } else {
        char buf[16];
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
            out += buf;
        }
        // The version 5 header promises UTF-16LE for text in hex form, so the UTF-8 held in memory
        // is converted. Other data goes out byte for byte.
        AppendHex(out, lineStart, value.IsText() ? Utf8ToUtf16Le(value.data) : value.data);
    }
    out += '\n';
}

// ---- Files ---------------------------------------------------------------------------------

void (*beforeRenameHook)() = nullptr;

std::string ErrnoText() {
    return std::strerror(errno);
}

// Creates the missing directories of dir, each private to the user (0700).
void MakePrivateDirectories(const fs::path& dir) {
    if (dir.empty()) {
        return;
    }
    std::error_code error;
    fs::path existing = dir;
    // Finds the nearest directory that is already there, before anything is created, as afterwards
    // the new ones could not be told apart. With x present and x/a/b wanted, existing ends at x,
    // and only b and a get their mode set below.
    while (!existing.empty() && !fs::exists(existing, error)) {
        existing = existing.parent_path();
    }
    // create_directories also returns false when the directory was there already, so the error
    // code has to be looked at as well.
    if (!fs::create_directories(dir, error) && error) {
        throw RegistryIoError(FormatText(Tr("RegistryFile", "Cannot create '%1': %2"),
                                         {dir.string(), error.message()}));
    }
    for (fs::path created = dir; created != existing; created = created.parent_path()) {
        fs::permissions(created, fs::perms::owner_all, error);
    }
}

// Reads a whole file; a missing file gives false.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Only a missing file counts as absent. Were other errors treated so, an unreadable file
        // would look empty and an update would replace it with almost nothing.
        if (errno == ENOENT)
            return false;
        throw RegistryIoError(
            FormatText(Tr("RegistryFile", "Cannot read '%1': %2"), {path, ErrnoText()}));
    }
    bytes.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw RegistryIoError(
                FormatText(Tr("RegistryFile", "Cannot read '%1': %2"), {path, ErrnoText()}));
        if (n == 0)
            return true;
        bytes.append(buf, std::size_t(n));
    }
}

void WriteAll(int fd, std::string_view data, const std::string& path) {
    // write may take fewer bytes than it was given, so the rest is offered again until nothing is
    // left.
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw RegistryIoError(
                FormatText(Tr("RegistryFile", "Cannot write '%1': %2"), {path, ErrnoText()}));
        data.remove_prefix(std::size_t(n));
    }
}

// Temporary files left by a writer that died before its rename. Called under the lock, when
// no other writer can be between its temporary file and its rename.
void RemoveStaleTemporaries(const fs::path& dir, const std::string& prefix) {
    std::error_code error;
    // With the error code overload, a directory that cannot be opened gives an empty range: the
    // cleanup is then skipped and the write goes on.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            fs::remove(entry.path(), error);
        }
    }
}

// Writes beside the target and renames, so whoever opens the path finds either the old file or the
// whole new one. The temporary is in the same directory because rename does not work across file
// systems. The caller must hold the lock, or the cleanup could delete the temporary of another
// writer.
void ReplaceFile(const fs::path& path, const std::string& text) {
    const fs::path dir = path.parent_path();
    const std::string prefix = "." + path.filename().string() + ".tmp-";
    RemoveStaleTemporaries(dir, prefix);
    std::string tmp = (dir / (prefix + "XXXXXX")).string();
    // mkstemp puts the chosen name into the buffer of tmp, which the messages, the rename and the
    // unlink then use.
    Fd fd(::mkstemp(tmp.data()));
    if (fd.get() < 0)
        throw RegistryIoError(
            FormatText(Tr("RegistryFile", "Cannot create '%1': %2"), {tmp, ErrnoText()}));
    try {
        struct stat st;
        // The new file takes over the permission bits of the one it replaces; a first file is
        // private to the user.
        const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
        ::fchmod(fd.get(), mode);
        WriteAll(fd.get(), text, tmp);
        // Synced before the rename, so that after a crash the name does not stand for a file whose
        // data never reached the disk.
        if (::fsync(fd.get()) != 0)
            throw RegistryIoError(FormatText(Tr("RegistryFile", "Cannot sync '%1'"), {tmp}));
        if (::close(fd.release()) != 0)
            throw RegistryIoError(FormatText(Tr("RegistryFile", "Cannot write '%1'"), {tmp}));
        // At this point the temporary file is complete and closed while the path still holds the
        // old content. An exception from the hook removes the temporary like the other failures
        // do.
        if (beforeRenameHook != nullptr)
            beforeRenameHook();
        if (::rename(tmp.c_str(), path.c_str()) != 0) {
            throw RegistryIoError(FormatText(Tr("RegistryFile", "Cannot replace '%1': %2"),
                                             {path.string(), ErrnoText()}));
        }
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    // Syncing the directory makes the rename itself last. A failure is not reported, as the new
    // file is already in place.
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0)
        ::fsync(dirFd.get());
}

// A symbolic link to the settings file (kept elsewhere by the user) is followed, so that the
// link itself is not replaced by the new file. Its target need not exist yet, and
// weakly_canonical leaves a dangling link as it is: the link is read first.
fs::path ResolvedPath(const fs::path& path) {
    std::error_code error;
    fs::path current = path;
    // The limit of 40 ends the walk when links form a loop.
    for (int depth = 0; depth < 40 && fs::is_symlink(current, error); ++depth) {
        const fs::path link = fs::read_symlink(current, error);
        if (error) {
            break;
        }
        current = current.parent_path() / link;  // an absolute link replaces the whole path
    }
    // Removes dots and linked directories where the path exists, so that writers coming by
    // different links arrive at the same target and hence at the same lock file.
    const fs::path resolved = fs::weakly_canonical(current, error);
    return error ? current : resolved;
}

// Who holds a lock on the file of fd, as /proc/locks and the holder's name tell: "process
// 1234 (rivarad)", or empty when it cannot be told.
std::string LockHolder(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return {};
    std::ifstream locks("/proc/locks");
    std::string line;
    // The colon and the blank enclose the whole number: ":5678 " matches neither inode 15678 nor
    // 56789.
    const std::string inode = ":" + std::to_string(status.st_ino) + " ";
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        fields >> number >> kind >> mode >> access >> pid >> file;
        // An entry marked -> is a process waiting for the lock, not its holder. The blank is added
        // because reading the field dropped the one that followed it.
        if (kind == "->" || (file + " ").find(inode) == std::string::npos)
            continue;
        std::string name;
        std::ifstream("/proc/" + pid + "/comm") >> name;
        return name.empty() ? FormatText(Tr("RegistryFile", "process %1"), {pid})
                            : FormatText(Tr("RegistryFile", "process %1 (%2)"), {pid, name});
    }
    return {};
}

// Takes the exclusive lock, waiting a few seconds at most and giving way to a cancel.
void WaitForLock(int fd, const std::string& lockPath, const std::string& file,
                 const std::function<bool()>& cancelled) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (;;) {
        // The lock is tried without blocking, every 50 ms, because a blocking flock would leave no
        // chance to look at the cancel function or the clock. A free lock is taken at the first
        // try, even if a cancel is already pending.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw RegistryIoError(
                FormatText(Tr("RegistryFile", "Cannot lock '%1': %2"), {lockPath, ErrnoText()}));
        if (cancelled && cancelled())
            throw RegistryCancelled(FormatText(
                Tr("RegistryFile", "The wait for the lock of %1 was cancelled"), {file}));
        if (Clock::now() - start >= std::chrono::seconds(kRegistryLockPatienceSeconds)) {
            const std::string holder = LockHolder(fd);
            throw RegistryIoError(FormatText(
                Tr("RegistryFile",
                   "The settings file %1 has been locked for more than %2 s by "
                   "%3 (the lock %4); close that program or try again"),
                {file, std::to_string(kRegistryLockPatienceSeconds),
                 holder.empty() ? Tr("RegistryFile", "another program") : holder, lockPath}));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

// ---- Model ---------------------------------------------------------------------------------

bool SameRegistryName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// The data of a text includes its terminating NUL, which FitsQuotedText relies on. An empty text
// therefore has one byte of data, not none.
RegistryValue RegistryValue::String(std::string_view text) {
    RegistryValue v{REG_SZ, std::string(text)};
    v.data += '\0';
    return v;
}

RegistryValue RegistryValue::Dword(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    // Stored little-endian whatever the machine: 258 gives 02 01 00 00.
    return {REG_DWORD, {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24)}};
}

bool RegistryValue::IsText() const {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// For text this counts characters and not bytes, by skipping UTF-8 continuation bytes (10xxxxxx).
// An é with its NUL is the three bytes C3 A9 00 and counts as 2.
std::size_t RegistryValue::DataSize() const {
    if (!IsText())
        return data.size();
    std::size_t count = 0;
    for (char c : data)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The pointer leads into the vector of values and may dangle once a value is added to the key.
const RegistryValue* RegistryKey::Find(std::string_view name) const {
    for (const auto& [n, v] : values) {
        if (SameRegistryName(n, name))
            return &v;
    }
    return nullptr;
}

// An existing value is replaced in its place and keeps its first spelling; a new one goes to the
// end, so the order in the file stays stable.
void RegistryKey::Set(const std::string& name, RegistryValue value) {
    for (auto& [n, v] : values) {
        if (SameRegistryName(n, name)) {
            v = std::move(value);
            return;
        }
    }
    values.emplace_back(name, std::move(value));
}

const RegistryKey* RegistryDocument::Find(std::string_view path) const {
    for (const auto& key : keys) {
        if (SameRegistryName(key.path, path))
            return &key;
    }
    return nullptr;
}

RegistryKey* RegistryDocument::Find(std::string_view path) {
    // The cast is allowed because this overload is only called on a document that is not const.
    return const_cast<RegistryKey*>(std::as_const(*this).Find(path));
}

// Adds only the key named; parent keys get no entry of their own. The reference may dangle as soon
// as another key is created.
RegistryKey& RegistryDocument::Create(const std::string& path) {
    if (RegistryKey* key = Find(path))
        return *key;
    keys.push_back(RegistryKey{path, {}});
    return keys.back();
}

namespace {

// Two names fold to the same text exactly when SameRegistryName holds for them, so lookups by
// index and by linear search agree.
std::string FoldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = LowerAscii(c);
    return folded;
}

std::string ValueSlot(std::size_t keyIndex, std::string_view name) {
    // The NUL separates the number from the name: without it, key 1 with value "2x" and key 12
    // with value "x" would share one slot.
    return std::to_string(keyIndex) + '\0' + FoldedName(name);
}

}  // namespace

// Spares the parser a linear search for each line. It stores positions, as growing vectors move
// their elements. The document must outlive the index, and keys or values added to it by other
// means would not be known here. For duplicate names the first one is kept, as Find does.
RegistryIndex::RegistryIndex(RegistryDocument& document) : document_(document) {
    for (std::size_t k = 0; k < document_.keys.size(); ++k) {
        keys_.emplace(FoldedName(document_.keys[k].path), k);
        const auto& values = document_.keys[k].values;
        for (std::size_t v = 0; v < values.size(); ++v)
            values_.emplace(ValueSlot(k, values[v].first), v);
    }
}

std::size_t RegistryIndex::Create(const std::string& path) {
    // size() is the place the new key will get, so it is taken before push_back: with three keys
    // held, a new path gets index 3. For a known path emplace changes nothing and slot holds the
    // old index.
    const auto [slot, added] = keys_.emplace(FoldedName(path), document_.keys.size());
    if (added)
        document_.keys.push_back(RegistryKey{path, {}});
    return slot->second;
}

// Returns true when the document changed, false when an equal value was already held. keyIndex is
// not checked and must come from Create or be a valid place in the document.
bool RegistryIndex::Set(std::size_t keyIndex, const std::string& name, RegistryValue value) {
    auto& values = document_.keys[keyIndex].values;
    const auto [slot, added] = values_.emplace(ValueSlot(keyIndex, name), values.size());
    if (added) {
        values.emplace_back(name, std::move(value));
        return true;
    }
    RegistryValue& held = values[slot->second].second;
    if (held == value)
        return false;
    held = std::move(value);
    return true;
}

RegistryParseError::RegistryParseError(const std::string& source, int line,
                                       const std::string& reason)
    : std::runtime_error(FormatText(Tr("RegistryFile", "%1: line %2: %3"),
                                    {source, std::to_string(line), reason})),
      line_(line) {}

// ---- Text ----------------------------------------------------------------------------------

RegistryDocument ParseRegistryText(std::string_view bytes, const std::string& source,
                                   const std::function<bool()>& cancelled) {
    // An empty or blank text is an empty document and needs no header line.
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return {};
    const Decoded decoded = DecodeFile(bytes, source);
    return Parser(decoded, source, cancelled).Run();
}

// Every line ends with a line feed, which LoadRegistryFile requires of a whole file. Keys without
// values are written too, so they survive a round trip; comment lines do not, since the document
// has no place for them.
std::string RegistryTextOf(const RegistryDocument& document) {
    std::string out(kHeader5);
    out += "\n\n";
    for (const auto& key : document.keys) {
        out += "[" + key.path + "]\n";
        for (const auto& [name, value] : key.values)
            AppendValue(out, name, value);
        out += '\n';
    }
    return out;
}

RegistryDocument LoadRegistryFile(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return {};
    // Parsing comes first, so a cut that breaks the syntax is reported as that syntax error; the
    // test below catches a cut that still parses, such as dword:12 left from dword:1234.
    RegistryDocument document = ParseRegistryText(bytes, path);
    // Every line of the file as it is written ends with its line end: a last line without one
    // is a file cut short (a full disk, a crash of an editor), whose last value may be cut too.
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool whole = utf16 ? bytes.ends_with(std::string_view("\n\0", 2)) : bytes.ends_with('\n');
    if (!bytes.empty() && !whole) {
        const auto lines = std::count(bytes.begin(), bytes.end(), '\n') + 1;
        throw RegistryParseError(path, static_cast<int>(lines),
                                 Tr("RegistryFile",
                                    "the file ends in the middle of this line: "
                                    "it was cut short"));
    }
    return document;
}

RegistryDocument UpdateRegistryFile(const std::string& path,
                                    const std::function<bool(RegistryDocument&)>& change,
                                    const std::function<bool()>& cancelled) {
    const fs::path target = ResolvedPath(path);
    MakePrivateDirectories(target.parent_path());
    // The lock is on a file of its own, because ReplaceFile puts a new file under the target's
    // name and a lock on the old one would no longer keep others out.
    const std::string lockPath = target.string() + ".lock";
    Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        throw RegistryIoError(
            FormatText(Tr("RegistryFile", "Cannot open '%1': %2"), {lockPath, ErrnoText()}));
    WaitForLock(lock.get(), lockPath, target.string(), cancelled);
    // Loaded only once the lock is held, so the change is applied to what other writers saved last
    // and does not undo it.
    RegistryDocument doc = LoadRegistryFile(target);
    // When change returns false or throws, the settings file is left untouched.
    if (change(doc))
        ReplaceFile(target, RegistryTextOf(doc));
    return doc;  // the lock goes with its descriptor
}

// The hook is one pointer for the whole process and is set without a lock; null switches it off.
void SetRegistryBeforeRenameHook(void (*hook)()) {
    beforeRenameHook = hook;
}

}  // namespace rivarad
