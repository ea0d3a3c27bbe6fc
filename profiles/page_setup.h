#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivarad {

// The longest page, in lines.
inline constexpr std::int32_t kMaxPageLength = 255;

// The start codes of a profile that sets none: byte 15, condensed print.
inline constexpr const char* kDefaultSetup = "\\015";

// The bytes of a setup string: "\DDD" (a backslash and three decimal digits) is the byte of
// that code, every other printable ASCII character (32 to 126) stands for itself, so "\027M\015"
// gives ESC M SI. A text that is no valid notation, a code above 255, and the codes 13 and 26,
// which the print file cannot carry inside a line, throw a message naming the text.
std::string SetupBytes(std::string_view notation);

// A page length text: an integer from 0 (continuous paper) to 255; anything else throws a
// message naming the text.
std::int32_t PageLengthOf(std::string_view text);

// A code page text: 0 (the locale's code page) or an OEM page of OemCodePages(); anything else
// throws a message naming the text.
std::int32_t CodePageOf(std::string_view text);

// The repeated rows: every item a sheet row number of at least 1; anything else throws a
// message naming the item.
std::vector<std::int32_t> RepeatRowsOf(const std::vector<std::string>& items);

// Why repeated rows giving that many lines leave no room on a page of the length (0: no
// pages); empty when they leave room.
std::string RepeatRowsRefusal(std::size_t repeatedLines, std::int32_t pageLength);

// A setup string with its codes named for people: "ESC M SI" for "\027M\015".
std::string SetupCodeNames(std::string_view bytes);

// Setup strings for the common control sets of character printers, for the settings dialog.
struct SetupPreset {
    const char* caption;
    const char* notation;
};
const std::vector<SetupPreset>& SetupPresets();

}  // namespace rivarad
