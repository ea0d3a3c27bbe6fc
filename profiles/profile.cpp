/*
 * Converts a stored profile into range, list and page values, and translates lists to and from the
 * comma text in which a profile holds them. ListsOf splits its five texts through
 * ItemsOfCommaText, and CommaTextOf goes the other way, so the quoting rules of the two must stay
 * matched. Nothing here keeps state between calls, so they can come in any order.
 */
#include "profile.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "user_text.h"

namespace rivarad {

namespace {

// Blanks and control characters: the separators of comma text.
bool IsBlank(char c) {
    // Bytes from 128 up count as item text, so UTF-8 letters never split an item; NUL is no blank
    // either.
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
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

// The initializers are positional and all of one type, so they must follow the member order of
// WorkingLists; a swap would still compile.
WorkingLists ListsOf(const SheetProfile& profile) {
    return {ItemsOfCommaText(profile.colswidth), ItemsOfCommaText(profile.horlines),
            ItemsOfCommaText(profile.horspaces), ItemsOfCommaText(profile.commas),
            ItemsOfCommaText(profile.repeatrows)};
}

PageValues PageValuesOf(const SheetProfile& profile) {
    return {std::to_string(profile.pagelength), profile.setup, profile.printer,
            std::to_string(profile.codepage)};
}

int SheetNumberOf(const std::string& text) {
    const std::optional<std::int32_t> parsed = TryStrToInt(text);
    if (!parsed) {
        throw std::invalid_argument(
            FormatText(Tr("Profile", "the sheet number '%1' is no integer"), {text}));
    }
    const int number = *parsed;
    if (number < 1 || number > 99) {
        throw std::invalid_argument(Tr("Profile", "the sheet number must lie between 1 and 99"));
    }
    return number;
}

std::string CommaTextOf(const std::vector<std::string>& items) {
    // Without this case a list of one empty item would give the same empty text as an empty list.
    if (items.size() == 1 && items[0].empty())
        return "\"\"";
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ',';
        // An empty item adds nothing between its commas: "a", "", "b" becomes a,,b and reads back
        // as three items.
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
            // At a comma this loop takes nothing and an empty item results; the step over one
            // comma below then keeps the outer loop moving.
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
