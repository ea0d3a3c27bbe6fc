#pragma once

#include <string>

#include <QString>

namespace rivarad {

// A failure's message as the user reads it: file URLs the office hands back become the paths
// they name, decoded.
QString ReadableMessage(const std::string& message);

}  // namespace rivarad
