/*
 * Reads a signed 32-bit integer from text by taking the spaces, sign and base prefix by hand and
 * leaving the digits to from_chars. TryStrToInt does all the reading, and StrToInt only turns its
 * empty result into an exception.
 */
#include "integer_text.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "user_text.h"

namespace rivarad {

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    // The prefix comes after the sign, so "-$10" is -16. A prefix without digits is refused by the
    // end-of-text check below.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // from_chars takes no sign of its own here: the one above was read already.
    if (i == text.size() || text[i] == '-' || text[i] == '+')
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + i, end, magnitude, base);
    // The magnitude may reach 2^31 only for a negative value.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    // All the text must be used, so "12 " with a trailing space is refused. "$FFFFFFFF" is
    // 4294967295, above the limit, and does not wrap to -1.
    if (error != std::errc() || stop != end || magnitude > limit)
        return std::nullopt;
    // Negated in 64 bits, because 2147483648 does not fit in 32 bits before the minus is applied.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

std::int32_t StrToInt(std::string_view text) {
    if (const std::optional<std::int32_t> value = TryStrToInt(text)) {
        return *value;
    }
    throw std::runtime_error(
        FormatText(Tr("Profile", "'%1' is not a valid integer value"), {std::string(text)}));
}

}  // namespace rivarad
