#pragma once

#include <string>

namespace rivarad {

// The text of the error box for a failure's message: a full stop is added when the code of the
// last character is above that of "." (so none after ".", "!", ")", an apostrophe or a blank).
inline std::string WithFullStop(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
}

}  // namespace rivarad
