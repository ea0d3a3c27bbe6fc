/*
 * Turns the page settings a user types into checked values, and setup bytes back into readable
 * names. SetupBytes decodes the notation with \DDD codes into the raw bytes for the printer,
 * SetupCodeNames describes such bytes for a person, and the presets are ready-made notations to be
 * passed through SetupBytes. The number readers accept a value in range or throw
 * std::runtime_error with a Russian message that quotes the refused text, so a caller never gets a
 * partly valid result.
 */
#include "page_setup.h"

#include <stdexcept>

#include "print_file.h"
#include "profile.h"

namespace rivarad {
namespace {

// Being [[noreturn]], it lets SetupBytes go on after each check as if the check had passed.
[[noreturn]] void SetupFailure(std::string_view notation, const std::string& why) {
    throw std::runtime_error("Строка настройки принтера '" + std::string(notation) + "': " + why);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* const kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                       "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                       "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                       "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

}  // namespace

// Decodes the notation from left to right: a printable ASCII character stands for itself, and a
// backslash with three digits for one byte. "\027P\018" gives the three bytes 27, 80 and 18. The
// digits are decimal, not octal as in C. A backslash itself is written \092. An empty notation
// gives no bytes.
std::string SetupBytes(std::string_view notation) {
    std::string bytes;
    for (std::size_t i = 0; i < notation.size(); ++i) {
        const char c = notation[i];
        if (c != '\\') {
            const auto code = static_cast<unsigned char>(c);
            if (code < 32 || code > 126) {
                SetupFailure(notation,
                             "символы, кроме латинских букв, цифр и знаков, "
                             "записываются кодом \\DDD");
            }
            bytes += c;
            continue;
        }
        // The length test comes first, so the digits are never read past the end: "\01" has size
        // 3, and 0 + 3 >= 3 refuses it.
        if (i + 3 >= notation.size() || !IsDigit(notation[i + 1]) || !IsDigit(notation[i + 2]) ||
            !IsDigit(notation[i + 3])) {
            SetupFailure(notation, "после \\ нужны три цифры десятичного кода");
        }
        const int code =
            (notation[i + 1] - '0') * 100 + (notation[i + 2] - '0') * 10 + (notation[i + 3] - '0');
        const std::string written(notation.substr(i, 4));
        if (code > 255) {
            SetupFailure(notation, "код " + written + " больше 255");
        }
        // These two codes have a meaning of their own in the print file, so a setup byte equal to
        // one of them would be read there as a marker and not as data.
        if (code == kPrintFileLineEnd || code == kPrintFileEnd) {
            SetupFailure(notation, "код " + written + " нельзя передать через файл печати");
        }
        bytes += static_cast<char>(code);
        // Skips the three digits; the loop's own increment passes the backslash.
        i += 3;
    }
    return bytes;
}

// Text that is not a number leaves length at -1, so it is refused with the same message as a
// number out of range. Both 0 and kMaxPageLength are accepted.
std::int32_t PageLengthOf(std::string_view text) {
    std::int32_t length = -1;
    try {
        length = StrToInt(text);
    } catch (const std::runtime_error&) {
    }
    if (length < 0 || length > kMaxPageLength) {
        throw std::runtime_error("Длина страницы '" + std::string(text) +
                                 "' должна быть целым числом от 0 до " +
                                 std::to_string(kMaxPageLength));
    }
    return length;
}

// Keeps the order and any duplicates of the items; an empty list gives an empty result. An
// unreadable item leaves row at 0, which the check for rows below 1 refuses.
std::vector<std::int32_t> RepeatRowsOf(const std::vector<std::string>& items) {
    std::vector<std::int32_t> rows;
    rows.reserve(items.size());
    for (const std::string& item : items) {
        std::int32_t row = 0;
        try {
            row = StrToInt(item);
        } catch (const std::runtime_error&) {
        }
        if (row < 1) {
            throw std::runtime_error("Повторяемая строка '" + item +
                                     "' должна быть номером строки листа, от 1");
        }
        rows.push_back(row);
    }
    return rows;
}

// Runs of visible characters stay together and every other byte becomes a word of its own,
// separated by single spaces: the bytes 27, 80, 18 give "ESC P DC2".
std::string SetupCodeNames(std::string_view bytes) {
    std::string names;
    std::string plain;
    const auto flush = [&] {
        if (!plain.empty()) {
            names += (names.empty() ? "" : " ") + plain;
            plain.clear();
        }
    };
    for (const char c : bytes) {
        // Where char is signed, a byte such as 200 would be negative and would pass the test for
        // codes below 32 with an index outside kControlNames.
        const auto code = static_cast<unsigned char>(c);
        if (code >= 33 && code <= 126) {
            plain += c;
            continue;
        }
        flush();
        const std::string name = code < 32     ? kControlNames[code]
                                 : code == 32  ? "SP"
                                 : code == 127 ? "DEL"
                                               : std::to_string(code);
        names += (names.empty() ? "" : " ") + name;
    }
    flush();
    return names;
}

// The second text of a preset is notation, not bytes. The list is built on the first call and
// lives as long as the program, so the reference may be kept.
const std::vector<SetupPreset>& SetupPresets() {
    static const std::vector<SetupPreset> presets = {
        {"Сжатый шрифт SI (IBM: 17 cpi)", "\\015"},
        {"Epson: 10 cpi", "\\027P\\018"},
        {"Epson: 12 cpi", "\\027M\\018"},
        {"Epson: 12 cpi сжатый", "\\027M\\015"},
        {"Epson: 17 cpi", "\\027P\\015"},
        {"Epson: черновое качество", "\\027x\\000"},
        {"Epson: высокое качество (LQ)", "\\027x\\001"},
        {"IBM: 10 cpi", "\\018"},
        {"IBM: 12 cpi", "\\027:"},
        {"IBM: черновое качество", "\\027I\\000"},
        {"IBM: высокое качество (LQ)", "\\027I\\002"},
        {"Без кодов", ""},
    };
    return presets;
}

}  // namespace rivarad
