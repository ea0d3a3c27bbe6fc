#pragma once

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "registry_file.h"

namespace rivarad {

// The current user's registry, kept in one registry file, with one open key at a time.
// Key paths beginning with a backslash are taken from HKEY_CURRENT_USER; others from the open
// key. Reads see the file as it is on disk (it is read again whenever it changed); every write
// is on disk, under the file's lock, when the call returns.
class Registry {
  public:
    explicit Registry(std::string filePath);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opens the key, creating it when create is set and it is missing. On success it becomes the
    // open key; when it is missing (without create) or cannot be created, false is returned and
    // the key open before stays open. A file that cannot be parsed throws RegistryParseError.
    bool OpenKey(const std::string& path, bool create);
    void CloseKey();
    bool HasCurrentKey() const { return current_.has_value(); }
    // The full path of the open key, or empty text.
    std::string CurrentPath() const { return current_.value_or(""); }

    // True when the open key holds a value of that name, whatever its type.
    bool ValueExists(const std::string& name);
    // The text of a REG_SZ or REG_EXPAND_SZ value (unexpanded), cut at its first NUL; a missing
    // value gives empty text; any other type throws "Invalid data type for '<name>'".
    std::string ReadString(const std::string& name);
    // A REG_DWORD value. A missing value or data longer than four bytes throws "Failed to get
    // data for '<name>'"; another type throws "Invalid data type for '<name>'".
    std::int32_t ReadInteger(const std::string& name);
    // Write a REG_SZ / REG_DWORD value, replacing any value of that name; when there is no open
    // key: "Failed to set data for '<name>'"; when the file cannot be written, the same naming
    // the file and the cause (RegistryWriteError).
    void WriteString(const std::string& name, const std::string& text);
    void WriteInteger(const std::string& name, std::int32_t value);

    // The value with its type and data, if the open key holds it.
    std::optional<RegistryValue> ReadValue(const std::string& name);
    void WriteValue(const std::string& name, const RegistryValue& value);

    // Throws RegistryIoError when the file is there but may not be written by this user (read
    // only, another user's, in a folder this user may not write to): such a file is left alone.
    void CheckWritable() const;
    // From now on the file is neither read nor written: the keys and values live in memory,
    // empty at first, until the registry object ends. For a file that cannot be read or
    // written, so that work goes on with the defaults and the file stays as it is.
    void Detach();
    bool Detached() const { return detached_; }
    const std::string& FilePath() const { return filePath_; }

  private:
    const RegistryDocument& Document();
    const RegistryKey* CurrentKey();
    std::string FullPath(const std::string& path) const;

    std::string filePath_;
    std::optional<std::string> current_;
    RegistryDocument cache_;
    // What the cached document was read from: device, inode, size, change time.
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        long long mtimeNs = -1;
        long long ctimeNs = -1;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stamp_;
    bool detached_ = false;
};

// A value that could not be written to the registry file; the message names the value, the
// file and why.
class RegistryWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace rivarad
