#pragma once

#include <filesystem>

namespace rivarad {

// The user's home directory: $HOME, else the password entry's; empty when neither names one.
// The print file and the settings file live below it.
std::filesystem::path HomeDirectory();

}  // namespace rivarad
