#pragma once

// Integers as the stored profiles and the user's fields write them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace rivarad {

// The text of an integer: optional leading spaces, an optional sign, decimal digits (or "$" or
// "0x" and hexadecimal digits), within the signed 32-bit range. Anything else throws
// "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);
// The same reading without the message: nothing for a text that is no such integer.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

}  // namespace rivarad
