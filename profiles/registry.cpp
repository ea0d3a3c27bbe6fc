#include "registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <stdexcept>

#include <QtGlobal>

#include "user_text.h"

namespace rivarad {

namespace {

constexpr const char* kRoot = "HKEY_CURRENT_USER";

// what: the message with %1 for the value's name, marked for translation where it is written.
[[noreturn]] void Fail(const char* what, const std::string& name) {
    throw std::runtime_error(FormatText(Tr("Registry", what), {name}));
}

}  // namespace

Registry::Registry(std::string filePath) : filePath_(std::move(filePath)) {}

Registry::~Registry() = default;

std::string Registry::FullPath(const std::string& path) const {
    std::string rest = path;
    while (!rest.empty() && rest.back() == '\\')
        rest.pop_back();
    if (!rest.empty() && rest.front() == '\\')
        return kRoot + rest;
    const std::string base = current_.value_or(kRoot);
    return rest.empty() ? base : base + "\\" + rest;
}

// The document as the file now holds it; the file is parsed again only when it changed.
const RegistryDocument& Registry::Document() {
    if (detached_) {
        return cache_;
    }
    struct stat st;
    std::optional<Stamp> now;
    if (::stat(filePath_.c_str(), &st) == 0) {
        now = Stamp{st.st_dev, st.st_ino, st.st_size,
                    st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                    st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
    } else if (errno != ENOENT) {
        // A symlink loop or a folder that may not be searched is no missing file.
        throw RegistryIoError(FormatText(Tr("RegistryFile", "Cannot read '%1': %2"),
                                         {filePath_, std::strerror(errno)}));
    }
    if (!now.has_value()) {
        cache_ = {};
    } else if (!stamp_.has_value() || !(*stamp_ == *now)) {
        cache_ = LoadRegistryFile(filePath_);
    }
    stamp_ = now;
    return cache_;
}

const RegistryKey* Registry::CurrentKey() {
    if (!current_.has_value())
        return nullptr;
    return Document().Find(*current_);
}

bool Registry::OpenKey(const std::string& path, bool create) {
    const std::string full = FullPath(path);
    if (const RegistryKey* key = Document().Find(full)) {
        current_ = key->path;
        return true;
    }
    if (!create)
        return false;
    if (detached_) {
        cache_.Create(full);
        current_ = full;
        return true;
    }
    try {
        UpdateRegistryFile(filePath_, [&](RegistryDocument& doc) {
            if (doc.Find(full) != nullptr)
                return false;
            doc.Create(full);
            return true;
        });
    } catch (const RegistryIoError&) {
        return false;
    }
    current_ = full;
    return true;
}

void Registry::CloseKey() {
    current_.reset();
}

std::optional<RegistryValue> Registry::ReadValue(const std::string& name) {
    const RegistryKey* key = CurrentKey();
    const RegistryValue* value = key != nullptr ? key->Find(name) : nullptr;
    if (value == nullptr)
        return std::nullopt;
    return *value;
}

bool Registry::ValueExists(const std::string& name) {
    return ReadValue(name).has_value();
}

std::string Registry::ReadString(const std::string& name) {
    const std::optional<RegistryValue> value = ReadValue(name);
    if (!value.has_value())
        return "";
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) {
        Fail(QT_TRANSLATE_NOOP("Registry", "Invalid data type for '%1'"), name);
    }
    return value->data.substr(0, value->data.find('\0'));
}

std::int32_t Registry::ReadInteger(const std::string& name) {
    const std::optional<RegistryValue> value = ReadValue(name);
    // The data is fetched into four bytes before its type is looked at: data that does not fit
    // fails first, whatever its type.
    if (!value.has_value() || value->DataSize() > 4)
        Fail(QT_TRANSLATE_NOOP("Registry", "Failed to get data for '%1'"), name);
    if (value->type != REG_DWORD)
        Fail(QT_TRANSLATE_NOOP("Registry", "Invalid data type for '%1'"), name);
    std::uint32_t v = 0;
    for (std::size_t i = value->data.size(); i-- > 0;) {
        v = v << 8 | static_cast<unsigned char>(value->data[i]);
    }
    return static_cast<std::int32_t>(v);
}

void Registry::WriteValue(const std::string& name, const RegistryValue& value) {
    if (!current_.has_value())
        Fail(QT_TRANSLATE_NOOP("Registry", "Failed to set data for '%1'"), name);
    // A value the file already holds needs no write: a save that changes nothing costs no lock
    // and no sync.
    if (const RegistryKey* key = CurrentKey()) {
        const RegistryValue* old = key->Find(name);
        if (old != nullptr && *old == value)
            return;
    }
    const std::string path = *current_;
    if (detached_) {
        cache_.Create(path).Set(name, value);
        return;
    }
    try {
        cache_ = UpdateRegistryFile(filePath_, [&](RegistryDocument& doc) {
            RegistryKey& key = doc.Create(path);
            const RegistryValue* old = key.Find(name);
            if (old != nullptr && *old == value)
                return false;
            key.Set(name, value);
            return true;
        });
        stamp_.reset();  // the next read checks the file again
    } catch (const RegistryIoError& error) {
        throw RegistryWriteError(FormatText(Tr("Registry", "Failed to set data for '%1' in %2: %3"),
                                            {name, filePath_, error.what()}));
    }
}

void Registry::CheckWritable() const {
    struct stat st;
    if (::lstat(filePath_.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        // Missing (it is made when first written), or a link, whose target is checked below.
        if (::stat(filePath_.c_str(), &st) != 0) {
            return;
        }
    }
    const char* why = nullptr;
    if (st.st_uid != ::geteuid()) {
        why = QT_TRANSLATE_NOOP("Registry",
                                "The settings file %1 belongs to another user: Rivarad leaves it "
                                "as it is and works with the settings in it without saving");
    } else if ((st.st_mode & S_IWUSR) == 0 || ::access(filePath_.c_str(), W_OK) != 0) {
        // The mode says it for root too, whom access lets write anything.
        why = QT_TRANSLATE_NOOP("Registry",
                                "The settings file %1 is read-only: Rivarad leaves it as it is "
                                "and works with the settings in it without saving");
    } else {
        const std::string folder = std::filesystem::path(filePath_).parent_path().string();
        if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
            why = QT_TRANSLATE_NOOP("Registry",
                                    "The folder of the settings file %1 may not be written to: "
                                    "Rivarad leaves the file as it is and works with the "
                                    "settings in it without saving");
        }
    }
    if (why != nullptr) {
        throw RegistryIoError(FormatText(Tr("Registry", why), {filePath_}));
    }
}

void Registry::Detach() {
    // The settings of a file that can be read but not written are kept; those of one that
    // cannot be read give way to the defaults.
    try {
        cache_ = detached_ ? cache_ : LoadRegistryFile(filePath_);
    } catch (const std::exception&) {
        cache_ = {};
    }
    detached_ = true;
    stamp_.reset();
}

void Registry::WriteString(const std::string& name, const std::string& text) {
    WriteValue(name, RegistryValue::String(text));
}

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
    WriteValue(name, RegistryValue::Dword(value));
}

}  // namespace rivarad
