#pragma once

// The registry file: keys and typed values in the text syntax of a Windows registry export,
// read and written whole.
//
// Our own file is UTF-8 and begins with "Windows Registry Editor Version 5.00". The reader also
// takes what the Windows registry editor writes: version 5.00 in UTF-16LE with its byte-order
// mark and CRLF line ends, and "REGEDIT4" in the ANSI code page of the user's locale
// (CodePagesFromEnvironment). Texts are held as UTF-8 in memory whatever the file's encoding.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rivarad {

enum RegistryType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

// One value: its registry type and its data. The data of the text types (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) is UTF-8 with its terminating NUL; every other type keeps its bytes as they are.
struct RegistryValue {
    std::uint32_t type = REG_NONE;
    std::string data;

    static RegistryValue String(std::string_view text);
    static RegistryValue Dword(std::int32_t value);
    bool IsText() const;
    // The size the registry reports for the data: a text counts one byte per character, as
    // in the ANSI code page, plus its NUL; other types count their bytes.
    std::size_t DataSize() const;
    bool operator==(const RegistryValue&) const = default;
};

struct RegistryKey {
    std::string path;  // full path, "HKEY_CURRENT_USER\Software\..."
    std::vector<std::pair<std::string, RegistryValue>> values;  // in file order

    // Value names compare without regard to ASCII case, as in the registry.
    const RegistryValue* Find(std::string_view name) const;
    void Set(const std::string& name, RegistryValue value);
    bool operator==(const RegistryKey&) const = default;
};

struct RegistryDocument {
    std::vector<RegistryKey> keys;  // in file order

    // Key paths compare without regard to ASCII case.
    const RegistryKey* Find(std::string_view path) const;
    RegistryKey* Find(std::string_view path);
    // The key of that path, appended when missing.
    RegistryKey& Create(const std::string& path);
    bool operator==(const RegistryDocument&) const = default;
};

bool SameRegistryName(std::string_view a, std::string_view b);

// Finds a document's keys, and the values of its keys, by name in constant time, so that
// building or merging a document of n values costs time in proportion to n. While the index
// lives, the document's keys and values change through it alone.
class RegistryIndex {
  public:
    explicit RegistryIndex(RegistryDocument& document);
    // The index of the key of that path in document.keys, the key appended when missing.
    std::size_t Create(const std::string& path);
    // Sets the value of that name in the key at keyIndex; true when the document changed.
    bool Set(std::size_t keyIndex, const std::string& name, RegistryValue value);

  private:
    RegistryDocument& document_;
    std::unordered_map<std::string, std::size_t> keys_;    // folded path: key index
    std::unordered_map<std::string, std::size_t> values_;  // key index, NUL, folded name
};

// A file that is not a registry file, or a line in it that cannot be read.
class RegistryParseError : public std::runtime_error {
  public:
    RegistryParseError(const std::string& source, int line, const std::string& reason);
    int line() const { return line_; }

  private:
    int line_;
};

// A parse or an update that its caller cancelled.
class RegistryCancelled : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be created, locked, written or renamed.
class RegistryIoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses the bytes of a registry file; source names the file in error messages. An empty file
// is an empty document. cancelled, when given, is asked now and then and true ends the parse
// with RegistryCancelled.
RegistryDocument ParseRegistryText(std::string_view bytes, const std::string& source,
                                   const std::function<bool()>& cancelled = {});
// The UTF-8 text of our own file.
std::string RegistryTextOf(const RegistryDocument& document);

// The document in the file; a missing file is an empty document.
RegistryDocument LoadRegistryFile(const std::string& path);

// Changes the file under its lock: creates the directory when missing (mode 0700), takes an
// exclusive lock on "<path>.lock", reads the file anew, lets change() alter the document and,
// when it returns true, writes the whole file to a temporary file in the same directory, syncs
// it and renames it over the file. The file is therefore always either the old or the new one,
// and writers in other processes never lose each other's changes. A file that cannot be parsed
// throws RegistryParseError and is left alone. Returns the document as it now stands.
// The lock is waited for at most kRegistryLockPatience: a lock held longer throws a
// RegistryIoError that names the lock and who holds it. cancelled, when given, is asked while
// the lock is waited for; true ends the wait with RegistryCancelled.
RegistryDocument UpdateRegistryFile(const std::string& path,
                                    const std::function<bool(RegistryDocument&)>& change,
                                    const std::function<bool()>& cancelled = {});

inline constexpr int kRegistryLockPatienceSeconds = 5;

// Called after the temporary file is synced and before it is renamed; for crash tests.
void SetRegistryBeforeRenameHook(void (*hook)());

}  // namespace rivarad
