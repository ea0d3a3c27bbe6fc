#include "profile.h"

#include <stdexcept>

#include "user_text.h"

namespace rivarad {

namespace {

// Blanks and control characters: the separators of comma text.
bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool NeedsQuotes(const std::string& item) {
    for (char c : item) {
        if (c == '"' || c == ',' || IsBlank(c))
            return true;
    }
    return false;
}

std::string Quoted(const std::string& item) {
    std::string out = "\"";
    for (char c : item) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

// A quoted item from the opening quote at text[pos]; pos ends after the closing quote. An item
// without its closing quote runs to the end of the text.
std::string ReadQuotedItem(std::string_view text, std::size_t& pos) {
    std::string item;
    ++pos;
    while (pos < text.size()) {
        if (text[pos] == '"') {
            if (pos + 1 < text.size() && text[pos + 1] == '"') {
                item += '"';
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        item += text[pos++];
    }
    return item;
}

}  // namespace

ProfileRange RangeOf(const SheetProfile& profile) {
    return {profile.startcol, profile.fincol, profile.startrow, profile.finrow, profile.tabstart};
}

WorkingLists ListsOf(const SheetProfile& profile) {
    return {ItemsOfCommaText(profile.colswidth), ItemsOfCommaText(profile.horlines),
            ItemsOfCommaText(profile.horspaces), ItemsOfCommaText(profile.commas),
            ItemsOfCommaText(profile.repeatrows)};
}

PageValues PageValuesOf(const SheetProfile& profile) {
    return {std::to_string(profile.pagelength), profile.setup, profile.printer};
}

std::int32_t StrToInt(std::string_view text) {
    const auto fail = [&]() -> std::int32_t {
        throw std::runtime_error(
            FormatText(Tr("Profile", "'%1' is not a valid integer value"), {std::string(text)}));
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return fail();
    // The magnitude may reach 2^31 only for a negative value.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0 || digit >= base)
            return fail();
        value = value * base + digit;
        if (value > limit)
            return fail();
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

int SheetNumberOf(const std::string& text) {
    int number = 0;
    try {
        number = StrToInt(text);
    } catch (const std::runtime_error&) {
        throw std::invalid_argument(
            FormatText(Tr("Profile", "the sheet number '%1' is no integer"), {text}));
    }
    if (number < 1 || number > 99) {
        throw std::invalid_argument(Tr("Profile", "the sheet number must lie between 1 and 99"));
    }
    return number;
}

std::string CommaTextOf(const std::vector<std::string>& items) {
    if (items.size() == 1 && items[0].empty())
        return "\"\"";
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ',';
        text += NeedsQuotes(items[i]) ? Quoted(items[i]) : items[i];
    }
    return text;
}

std::vector<std::string> ItemsOfCommaText(std::string_view text) {
    // The text ends at its first NUL, as a stored text does.
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> items;
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
    };
    skipBlanks();
    while (pos < text.size()) {
        if (text[pos] == '"') {
            items.push_back(ReadQuotedItem(text, pos));
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != ',')
                ++pos;
            items.emplace_back(text.substr(start, pos - start));
        }
        skipBlanks();
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            skipBlanks();
        }
    }
    return items;
}

}  // namespace rivarad
