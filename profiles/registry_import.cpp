/*
 * Reads an export whole, parses it in memory and picks out the keys at or under kToolKey before
 * the registry file is touched. The picked keys stay in the parsed document and are handed on as
 * pointers, which ImportInto merges inside the callback of UpdateRegistryFile. The callback's
 * result decides whether the file is rewritten. A cancel during the parse, the wait for the lock
 * or the merge surfaces as RegistryCancelled with one common message.
 */
#include "registry_import.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "registry_file.h"
#include "user_text.h"

namespace rivarad {

namespace {

constexpr std::string_view kToolKey = "HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad";
constexpr std::string_view kProfilePrefix =
    "HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_";

// The prefix must end at a path boundary: "...\Rivarad" and "...\Rivarad\Settings" pass,
// "...\Rivarad2" does not.
bool IsUnderToolKey(std::string_view path) {
    if (path.size() < kToolKey.size() ||
        !SameRegistryName(path.substr(0, kToolKey.size()), kToolKey)) {
        return false;
    }
    return path.size() == kToolKey.size() || path[kToolKey.size()] == '\\';
}

// "...\Settings\list_<n>": a sheet profile's key, n decimal with an optional minus.
bool IsProfileKey(std::string_view path) {
    // A path equal to the prefix is refused too, so number holds at least one character and
    // front() below is valid.
    if (path.size() <= kProfilePrefix.size() ||
        !SameRegistryName(path.substr(0, kProfilePrefix.size()), kProfilePrefix)) {
        return false;
    }
    std::string_view number = path.substr(kProfilePrefix.size());
    if (number.front() == '-')
        number.remove_prefix(1);
    // "list_-" is empty once its minus is gone and fails here; "list_3\Sub" fails on the
    // backslash, so subkeys of a profile are not counted.
    return !number.empty() && number.find_first_not_of("0123456789") == number.npos;
}

std::string ReadExport(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw std::runtime_error(
            FormatText(Tr("RegistryImport", "Cannot import %1: it is a folder"), {path}));
    // A FIFO or a device could keep the import waiting for ever, or never end.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw std::runtime_error(FormatText(
            Tr("RegistryImport",
               "Cannot import %1: it is no file (a FIFO, a device or a socket); export the "
               "settings into a file and import that"),
            {path}));
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(FormatText(Tr("RegistryFile", "Cannot read '%1'"), {path}));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets the fail bit of bytes, not of in, so it passes this check and gets the
    // message below.
    if (in.bad())
        throw std::runtime_error(FormatText(Tr("RegistryFile", "Cannot read '%1'"), {path}));
    std::string text = std::move(bytes).str();
    // The parser would take an empty file as an empty document, and the import would then return 0
    // instead of failing.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw std::runtime_error(
            FormatText(Tr("RegistryImport", "Cannot import %1: the file is empty"), {path}));
    return text;
}

void ImportInto(const std::string& registryPath, const std::vector<const RegistryKey*>& taken,
                const std::function<bool()>& cancelled,
                const std::function<RegistryCancelled()>& interrupted);

}  // namespace

int ImportRegistryExport(const std::string& exportPath, const std::string& registryPath,
                         const std::function<bool()>& cancelled) {
    const auto interrupted = [&] {
        return RegistryCancelled(
            FormatText(Tr("RegistryImport",
                          "The import of %1 was interrupted; the settings were left unchanged"),
                       {exportPath}));
    };
    RegistryDocument exported;
    try {
        exported = ParseRegistryText(ReadExport(exportPath), exportPath, cancelled);
    } catch (const RegistryCancelled&) {
        throw interrupted();
    }
    // Points into exported.keys, so exported must stay unchanged until ImportInto returns.
    std::vector<const RegistryKey*> taken;
    int profiles = 0;
    for (const RegistryKey& key : exported.keys) {
        if (!IsUnderToolKey(key.path))
            continue;
        taken.push_back(&key);
        profiles += IsProfileKey(key.path);
    }
    // Returns before UpdateRegistryFile, so no lock is taken and no directory created.
    if (taken.empty())
        return 0;
    try {
        ImportInto(registryPath, taken, cancelled, interrupted);
    } catch (const RegistryCancelled&) {
        throw interrupted();
    }
    return profiles;
}

namespace {

void ImportInto(const std::string& registryPath, const std::vector<const RegistryKey*>& taken,
                const std::function<bool()>& cancelled,
                const std::function<RegistryCancelled()>& interrupted) {
    UpdateRegistryFile(
        registryPath,
        [&](RegistryDocument& doc) {
            bool changed = false;
            RegistryIndex index(doc);
            for (const RegistryKey* key : taken) {
                const std::size_t size = doc.keys.size();
                const std::size_t target = index.Create(key->path);
                // Create returns just an index; growth of the key list shows that a key was added,
                // which counts as a change even if it has no values.
                changed = changed || doc.keys.size() != size;
                // Set stands left of the || so that it runs for every value; the other way round,
                // the first change would skip all later ones.
                for (const auto& [name, value] : key->values)
                    changed = index.Set(target, name, value) || changed;
            }
            // The last moment before the file is written: nothing is written after a cancel.
            if (cancelled && cancelled())
                throw interrupted();
            return changed;
        },
        cancelled);
}

}  // namespace

}  // namespace rivarad
