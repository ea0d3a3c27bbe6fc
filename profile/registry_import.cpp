/*
 * Copies this tool's keys from an exported registry text into the registry file and counts the
 * sheet profiles among them. The export is read and parsed in full before the target is touched,
 * and keys outside the tool's branch are skipped.
 */
#include "registry_import.h"

#include <fstream>
#include <sstream>

#include "registry_file.h"
#include "user_text.h"

namespace rivarad {

namespace {

constexpr std::string_view kToolKey = "HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad";
constexpr std::string_view kProfilePrefix =
    "HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_";

bool IsUnderToolKey(std::string_view path) {
    if (path.size() < kToolKey.size() ||
        !SameRegistryName(path.substr(0, kToolKey.size()), kToolKey)) {
        return false;
    }
    // The prefix must end at a key boundary: a sibling named "Rivarad2" also starts with kToolKey,
    // but its next character is "2" and not a backslash.
    return path.size() == kToolKey.size() || path[kToolKey.size()] == '\\';
}

// "...\Settings\list_<n>": a sheet profile's key, n decimal with an optional minus.
bool IsProfileKey(std::string_view path) {
    // A path equal to the prefix is refused here too, because number.front() below needs at least
    // one character. "list_1" and "list_-3" pass; "list_-" and "list_1\x" do not.
    if (path.size() <= kProfilePrefix.size() ||
        !SameRegistryName(path.substr(0, kProfilePrefix.size()), kProfilePrefix)) {
        return false;
    }
    std::string_view number = path.substr(kProfilePrefix.size());
    if (number.front() == '-')
        number.remove_prefix(1);
    return !number.empty() && number.find_first_not_of("0123456789") == number.npos;
}

std::string ReadExport(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(FormatText(Tr("RegistryFile", "Cannot read '%1'"), {path}));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw std::runtime_error(FormatText(Tr("RegistryFile", "Cannot read '%1'"), {path}));
    return bytes.str();
}

}  // namespace

// The result counts profile keys only, so 0 can also mean that other keys of the tool were
// imported.
int ImportRegistryExport(const std::string& exportPath, const std::string& registryPath) {
    const RegistryDocument exported = ParseRegistryText(ReadExport(exportPath), exportPath);
    std::vector<const RegistryKey*> taken;
    int profiles = 0;
    for (const RegistryKey& key : exported.keys) {
        if (!IsUnderToolKey(key.path))
            continue;
        // The pointers refer to the keys inside exported, which is const and outlives them.
        taken.push_back(&key);
        profiles += IsProfileKey(key.path);
    }
    if (taken.empty())
        return 0;
    UpdateRegistryFile(registryPath, [&](RegistryDocument& doc) {
        const RegistryDocument before = doc;
        for (const RegistryKey* key : taken) {
            RegistryKey& target = doc.Create(key->path);
            for (const auto& [name, value] : key->values)
                target.Set(name, value);
        }
        // Tells whether anything changed: importing values that are already there gives false.
        return !(doc == before);
    });
    return profiles;
}

}  // namespace rivarad
