#pragma once

#include <filesystem>

namespace rivarad {

// The user's home directory: $HOME, else the password entry's; empty when neither names one.
// The print file and the settings file live below it.
std::filesystem::path HomeDirectory();

// The user's folder of settings, by the XDG base directory rule: $XDG_CONFIG_HOME when it is an
// absolute path (a relative one is ignored), else ~/.config of HomeDirectory; a relative path
// (".config") when no home is known either. The settings file, the printer application's
// printers and the office's own profile live below it.
std::filesystem::path ConfigDirectory();

}  // namespace rivarad
