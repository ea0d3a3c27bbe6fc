#pragma once

#include <functional>
#include <string>

namespace rivarad {

// Brings the settings of the Windows tool over from a file exported by the Windows registry
// editor ("Windows Registry Editor Version 5.00" in UTF-16LE with its byte-order mark, the same
// in UTF-8, or "REGEDIT4" in the user's ANSI code page; hex(2):/hex: values and continued lines
// as the editor writes them).
//
// Every key at or below HKEY_CURRENT_USER\Software\Rudev\Rivarad in the export is merged into
// the registry file at registryPath: missing keys are created, each exported value replaces the
// value of that name with its type and data, and values the export lacks stay as they are.
// Keys elsewhere in the export are ignored. The merge happens under the registry file's lock
// and is saved atomically, in a single write.
//
// Returns how many profiles were taken: the number of exported keys
// "...\Rivarad\Settings\list_<n>". Throws std::runtime_error, and leaves the registry file as
// it was, when the export cannot be read, cannot be parsed (RegistryParseError, whose message
// names the export and the line), when the registry file itself cannot be parsed, or when it
// cannot be written (a RegistryIoError saying why). A folder and an empty export fail naming
// the file. cancelled, when given, is asked during the parse and just before the write; true
// ends the import with RegistryCancelled and nothing written.
int ImportRegistryExport(const std::string& exportPath, const std::string& registryPath,
                         const std::function<bool()>& cancelled = {});

}  // namespace rivarad
