/*
 * Converts between UTF-8 and UTF-16LE one code point at a time. NextUtf8 is the strict decoder
 * under the UTF-8 readers here: each call moves pos forward, by a single byte on malformed input,
 * so their loops end and pick up again at the very next byte. AppendUtf8 encodes without checking,
 * so surrogates and values above U+10FFFF must be kept out by its caller.
 */
#include "unicode_text.h"

namespace rivarad {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives C3 A9: the top bits 3 go into the lead, the low six, 0x29, into the
        // continuation byte.
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    // C0 and C1 could only start overlong forms, so they count as starting nothing.
    return lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
}

long NextUtf8(std::string_view s, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    const std::size_t length = Utf8SequenceLength(lead);
    // The payload bits of the lead byte, and the least code point of a sequence this long.
    constexpr char32_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length == 1) {
        ++pos;
        return -1;
    }
    char32_t c = lead & kLeadBits[length];
    const char32_t min = kMin[length];
    // Has to come before the loop, which reads s[pos + k] without a bounds check.
    if (pos + length > s.size()) {
        ++pos;
        return -1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[pos + k]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return -1;
        }
        c = c << 6 | (next & 0x3F);
    }
    // Well-formed bytes can still be wrong: E0 80 80 decodes to 0, below the 0x800 minimum, and F4
    // 90 80 80 to 0x110000.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return -1;
    }
    pos += length;
    return static_cast<long>(c);
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        if (NextUtf8(s, pos) < 0) {
            return false;
        }
    }
    return true;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) {
        return char32_t(static_cast<unsigned char>(bytes[2 * i]) |
                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) < 0xE000) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; ++i consumes the low
            // half so that it is not read again as a lone surrogate.
            u = 0x10000 + ((u - 0xD800) << 10) + (unit(++i) - 0xDC00);
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        AppendUtf8(out, u);
    }
    return out;
}

namespace {

void AppendUtf16Le(std::string& out, char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
}

}  // namespace

std::string Utf8ToUtf16Le(std::string_view utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        long c = NextUtf8(utf8, pos);
        if (c < 0) {
            c = 0xFFFD;
        }
        if (c >= 0x10000) {
            AppendUtf16Le(out, char32_t(0xD800 + ((c - 0x10000) >> 10)));
            AppendUtf16Le(out, char32_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            AppendUtf16Le(out, char32_t(c));
        }
    }
    return out;
}

}  // namespace rivarad
