/*
 * Checks and converts the page settings a user gives: the setup string, page length, code page and
 * repeated rows. Bad input ends in a std::runtime_error whose translated message quotes the
 * refused text, except in RepeatRowsRefusal, which returns its message for the caller to use. The
 * number readers share one pattern: TryStrToInt yields nothing for an unreadable text, and that
 * case is folded into the range check. SetupBytes and SetupCodeNames work in opposite directions,
 * from notation to bytes and from bytes to names, but the names are for reading only and cannot be
 * decoded again.
 */
#include "page_setup.h"

#include <stdexcept>

#include <QtGlobal>

#include "codepage.h"
#include "integer_text.h"
#include "print_file.h"
#include "user_text.h"

namespace rivarad {
namespace {

// Puts the reason, already translated by the caller, into a sentence with the whole notation, so
// the user sees which string was refused.
[[noreturn]] void SetupFailure(std::string_view notation, const std::string& why) {
    throw std::runtime_error(
        FormatText(Tr("PageSetup", "Printer setup string '%1': %2"), {std::string(notation), why}));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* const kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                       "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                       "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                       "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

}  // namespace

// The result may hold zero bytes: "\027x\000" gives 27, 120, 0. Its length must therefore come
// from size() and not from a search for a terminating zero.
std::string SetupBytes(std::string_view notation) {
    std::string bytes;
    for (std::size_t i = 0; i < notation.size(); ++i) {
        const char c = notation[i];
        if (c != '\\') {
            const auto code = static_cast<unsigned char>(c);
            if (code < 32 || code > 126) {
                SetupFailure(notation, Tr("PageSetup",
                                          "characters other than Latin letters, digits and "
                                          "signs are written as a code \\DDD"));
            }
            bytes += c;
            continue;
        }
        // A backslash always needs exactly three digits, so the code for 7 is \007. A fourth digit
        // is an ordinary character: "\0271" is the byte 27 followed by "1".
        if (i + 3 >= notation.size() || !IsDigit(notation[i + 1]) || !IsDigit(notation[i + 2]) ||
            !IsDigit(notation[i + 3])) {
            SetupFailure(notation, Tr("PageSetup", "\\ needs the three digits of a decimal code"));
        }
        const int code =
            (notation[i + 1] - '0') * 100 + (notation[i + 2] - '0') * 10 + (notation[i + 3] - '0');
        // The code as the user typed it, with its backslash and leading zeros, for the messages
        // below.
        const std::string written(notation.substr(i, 4));
        if (code > 255) {
            SetupFailure(notation, FormatText(Tr("PageSetup", "code %1 is above 255"), {written}));
        }
        // Only codes can collide with these two markers if both are control codes, so the check
        // stands in this branch, before the byte is added.
        if (code == kPrintFileLineEnd || code == kPrintFileEnd) {
            SetupFailure(notation,
                         FormatText(Tr("PageSetup", "code %1 cannot pass through the print file"),
                                    {written}));
        }
        bytes += static_cast<char>(code);
        i += 3;
    }
    return bytes;
}

std::int32_t PageLengthOf(std::string_view text) {
    // An unreadable text becomes -1 and fails the same check as a negative number.
    const std::int32_t length = TryStrToInt(text).value_or(-1);
    if (length < 0 || length > kMaxPageLength) {
        throw std::runtime_error(
            FormatText(Tr("PageSetup", "Page length '%1' must be a whole number from 0 to %2"),
                       {std::string(text), std::to_string(kMaxPageLength)}));
    }
    return length;
}

// 0 is accepted without a lookup, as it asks for the locale's code page and is returned as it is;
// the caller has to resolve it.
std::int32_t CodePageOf(std::string_view text) {
    const std::optional<std::int32_t> page = TryStrToInt(text);
    // The order matters: page is dereferenced only once it is known to hold a value.
    if (!page || (*page != 0 && !CodePagesForOem(*page))) {
        // The list in the message comes from OemCodePages, so it follows the pages the program has
        // without a change here.
        std::string known;
        for (int oem : OemCodePages()) {
            known += (known.empty() ? "" : ", ") + std::to_string(oem);
        }
        throw std::runtime_error(FormatText(
            Tr("PageSetup",
               "Code page '%1' is not one Rivarad has: give 0 for the locale's or one of %2"),
            {std::string(text), known}));
    }
    return *page;
}

std::vector<std::int32_t> RepeatRowsOf(const std::vector<std::string>& items) {
    std::vector<std::int32_t> rows;
    rows.reserve(items.size());
    for (const std::string& item : items) {
        // Rows count from 1, so 0 can stand for an unreadable item and be refused with it.
        const std::int32_t row = TryStrToInt(item).value_or(0);
        if (row < 1) {
            throw std::runtime_error(FormatText(
                Tr("PageSetup", "Repeated row '%1' must be a row number of the sheet, from 1"),
                {item}));
        }
        rows.push_back(row);
    }
    return rows;
}

// An empty result means the rows fit. The repeated lines must be fewer than the page's lines, so
// that at least one is left for the sheet: on a page of 60 lines, 59 pass and 60 are refused.
std::string RepeatRowsRefusal(std::size_t repeatedLines, std::int32_t pageLength) {
    // A length of 0 sets no limit, as there is no page to fill. Testing the sign first also keeps
    // a negative length from becoming a huge number in the cast.
    if (pageLength <= 0 || repeatedLines < static_cast<std::size_t>(pageLength)) {
        return {};
    }
    return FormatText(Tr("RowLayout", "The repeated rows (%1) leave no room on a page of %n lines",
                         nullptr, pageLength),
                      {std::to_string(repeatedLines)});
}

std::string SetupCodeNames(std::string_view bytes) {
    std::string names;
    std::string plain;
    // Ends the current run of visible characters. It is called before each named byte and once
    // after the loop; without that last call a trailing run, such as the ":" in 27, 58, would be
    // lost.
    const auto flush = [&] {
        if (!plain.empty()) {
            names += (names.empty() ? "" : " ") + plain;
            plain.clear();
        }
    };
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 33 && code <= 126) {
            plain += c;
            continue;
        }
        flush();
        // A space is written as SP because a bare one would look like the separator between names.
        // Codes from 128 up have no name here and are shown in decimal.
        const std::string name = code < 32     ? kControlNames[code]
                                 : code == 32  ? "SP"
                                 : code == 127 ? "DEL"
                                               : std::to_string(code);
        names += (names.empty() ? "" : " ") + name;
    }
    flush();
    return names;
}

// QT_TRANSLATE_NOOP only marks a name for the translators and leaves the English text in the list,
// so whoever shows it has to translate it in the "PageSetup" context. The notations go through
// SetupBytes: "\027M\015" gives 27, 77, 15.
const std::vector<SetupPreset>& SetupPresets() {
    static const std::vector<SetupPreset> presets = {
        {QT_TRANSLATE_NOOP("PageSetup", "Condensed SI (IBM: 17 cpi)"), "\\015"},
        {QT_TRANSLATE_NOOP("PageSetup", "Epson: 10 cpi"), "\\027P\\018"},
        {QT_TRANSLATE_NOOP("PageSetup", "Epson: 12 cpi"), "\\027M\\018"},
        {QT_TRANSLATE_NOOP("PageSetup", "Epson: 12 cpi condensed"), "\\027M\\015"},
        {QT_TRANSLATE_NOOP("PageSetup", "Epson: 17 cpi"), "\\027P\\015"},
        {QT_TRANSLATE_NOOP("PageSetup", "Epson: draft"), "\\027x\\000"},
        {QT_TRANSLATE_NOOP("PageSetup", "Epson: letter quality (LQ)"), "\\027x\\001"},
        {QT_TRANSLATE_NOOP("PageSetup", "IBM: 10 cpi"), "\\018"},
        {QT_TRANSLATE_NOOP("PageSetup", "IBM: 12 cpi"), "\\027:"},
        {QT_TRANSLATE_NOOP("PageSetup", "IBM: draft"), "\\027I\\000"},
        {QT_TRANSLATE_NOOP("PageSetup", "IBM: letter quality (LQ)"), "\\027I\\002"},
        {QT_TRANSLATE_NOOP("PageSetup", "No codes"), ""},
    };
    return presets;
}

}  // namespace rivarad
