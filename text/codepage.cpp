#include "codepage.h"

#include "unicode_text.h"
#include "user_text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace rivarad {

namespace {

struct LocaleParts {
    std::string language;  // lower case
    std::string territory;
    std::string modifier;
};

// language[_territory][.codeset][@modifier]
LocaleParts SplitLocaleName(std::string_view name) {
    LocaleParts parts;
    std::string_view rest = name;
    if (auto at = rest.find('@'); at != std::string_view::npos) {
        parts.modifier = std::string(rest.substr(at + 1));
        rest = rest.substr(0, at);
    }
    if (auto dot = rest.find('.'); dot != std::string_view::npos) {
        rest = rest.substr(0, dot);
    }
    std::string_view language = rest;
    if (auto underscore = rest.find('_'); underscore != std::string_view::npos) {
        parts.territory = std::string(rest.substr(underscore + 1));
        language = rest.substr(0, underscore);
    }
    for (char c : language) {
        parts.language += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return parts;
}

bool IsOneOf(const std::string& s, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

CodePages CodePagesOfOem(int oem) {
    return CodePagesForOem(oem).value_or(CodePages{1252, oem});
}

CodePages CodePagesForLocale(std::string_view localeName) {
    const LocaleParts p = SplitLocaleName(localeName);
    const bool cyrillic = p.modifier == "cyrillic";
    const bool latin = p.modifier == "latin";
    if (p.language.empty() || p.language == "c" || p.language == "posix") {
        return CodePagesOfOem(437);
    }
    // glibc's sr is Cyrillic and sr@latin Latin; uz and az are Latin unless @cyrillic.
    if (IsOneOf(p.language, {"be", "bg", "kk", "ky", "mk", "ru", "tt", "uk"}) ||
        (p.language == "sr" && !latin) || (p.language == "uz" && cyrillic) ||
        (p.language == "az" && cyrillic)) {
        return CodePagesOfOem(866);
    }
    if (IsOneOf(p.language, {"cs", "hr", "hu", "pl", "ro", "sk", "sl"}) || p.language == "sr") {
        return CodePagesOfOem(852);
    }
    if (p.language == "el") {
        return CodePagesOfOem(737);
    }
    if (p.language == "tr" || p.language == "az") {
        return CodePagesOfOem(857);
    }
    if (p.language == "he") {
        return CodePagesOfOem(862);
    }
    if (p.language == "ar") {
        return CodePagesOfOem(720);
    }
    if (IsOneOf(p.language, {"et", "lt", "lv"})) {
        return CodePagesOfOem(775);
    }
    // English of the United States (or of no territory) keeps the original PC page.
    if (p.language == "en" && (p.territory.empty() || p.territory == "US")) {
        return CodePagesOfOem(437);
    }
    return CodePagesOfOem(850);
}

const std::vector<int>& OemCodePages() {
    static const std::vector<int> pages = {437, 720, 737, 775, 850, 852, 857, 862, 866};
    return pages;
}

std::optional<CodePages> CodePagesForOem(int oemCodePage) {
    // The pairs of Windows, and so of CodePagesForLocale; 850 is Western Europe's page beside
    // 437's 1252.
    static constexpr CodePages kPairs[] = {{1252, 437}, {1256, 720}, {1253, 737},
                                           {1257, 775}, {1252, 850}, {1250, 852},
                                           {1254, 857}, {1255, 862}, {1251, 866}};
    for (const CodePages& pair : kPairs) {
        if (pair.oem == oemCodePage) {
            return pair;
        }
    }
    return std::nullopt;
}

CodePages CodePagesOfChoice(int oemCodePage, CodePages localePages) {
    if (oemCodePage == 0) {
        return localePages;
    }
    if (const auto pair = CodePagesForOem(oemCodePage)) {
        return *pair;
    }
    std::string known;
    for (int page : OemCodePages()) {
        known += (known.empty() ? "" : ", ") + std::to_string(page);
    }
    throw std::runtime_error(
        FormatText(Tr("CodePage", "Code page %1 is not one Rivarad has; choose one of %2"),
                   {std::to_string(oemCodePage), known}));
}

CodePages CodePagesFromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return CodePagesForLocale(value);
        }
    }
    return CodePagesForLocale("C");
}

namespace {

constexpr char32_t kUnmapped = 0;

using PageTable = std::array<char32_t, 128>;  // Unicode of the bytes 128..255, 0 when none

// glibc's iconv has no DOS Arabic page, so its upper half is kept here. The bytes 0x80, 0x81,
// 0x84, 0x86 and 0x8D to 0x90 are unassigned.
constexpr PageTable kCp720 = {
    0,      0,      0x00E9, 0x00E2, 0,      0x00E0, 0,      0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0,      0,      0,      0,      0x0651, 0x0652, 0x00F4, 0x00A4, 0x0640, 0x00FB, 0x00F9,
    0x0621, 0x0622, 0x0623, 0x0624, 0x00A3, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B,
    0x062C, 0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0641, 0x00B5, 0x0642, 0x0643, 0x0644, 0x0645, 0x0646,
    0x0647, 0x0648, 0x0649, 0x064A, 0x2261, 0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The Unicode of every upper-half byte of a page, asked of iconv one byte at a time.
PageTable LoadPage(int codePage) {
    const std::string name = "CP" + std::to_string(codePage);
    const iconv_t opened = iconv_open("UTF-32LE", name.c_str());
    if (opened == reinterpret_cast<iconv_t>(-1)) {
        if (codePage == 720) {
            return kCp720;
        }
        throw std::runtime_error(
            FormatText(Tr("CodePage", "Code page %1 is not available"), {name}));
    }
    const std::unique_ptr<void, int (*)(iconv_t)> converter(opened, iconv_close);
    const iconv_t cd = converter.get();
    PageTable table{};
    for (int b = 128; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // CP1255 holds a letter back to combine it with marks that may follow: flush it.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
            sizeof out - outLeft == 4) {
            table[b - 128] = out[0] | out[1] << 8 | out[2] << 16 | char32_t(out[3]) << 24;
        }
    }
    return table;
}

// Where the OEM page lacks a character of the ANSI page, the closest single character stands in
// for it, one for one so that no column moves: typographic quotes, dashes, the no-break space
// and the ellipsis, in Unicode, each with the characters to try in order.
struct BestFit {
    char32_t from;
    char32_t to[2];
};

constexpr BestFit kBestFits[] = {
    {0x00AB, {'"', 0}},       // « left guillemet
    {0x00BB, {'"', 0}},       // » right guillemet
    {0x201E, {'"', 0}},       // „ low double quote
    {0x201C, {'"', 0}},       // “ left double quote
    {0x201D, {'"', 0}},       // ” right double quote
    {0x2018, {'\'', 0}},      // ‘ left single quote
    {0x2019, {'\'', 0}},      // ’ right single quote
    {0x201A, {'\'', 0}},      // ‚ low single quote
    {0x2013, {'-', 0}},       // – en dash
    {0x2014, {'-', 0}},       // — em dash
    {0x00A0, {0x00A0, ' '}},  // no-break space: the page's own, else a space
    {0x2026, {'.', 0}},       // … ellipsis
};

// The OEM byte for a character the OEM page lacks: its best fit there, else "?".
char BestFitOem(char32_t c, const std::vector<unsigned char>& unicodeToOem) {
    for (const BestFit& fit : kBestFits) {
        if (fit.from != c) {
            continue;
        }
        for (char32_t to : fit.to) {
            if (to != 0 && to < 0x80) {
                return static_cast<char>(to);
            }
            if (to != 0 && unicodeToOem[to] != 0) {
                return static_cast<char>(unicodeToOem[to]);
            }
        }
    }
    return '?';
}

}  // namespace

struct CodePageConverter::Tables {
    std::vector<unsigned char> unicodeToAnsi;  // every BMP character; 0 when the page lacks it
    std::vector<unsigned char> unicodeToOem;   // the same for the OEM page
    std::array<char, 256> ansiToOem{};
    std::array<std::string, 256> oemToUtf8;
};

CodePageConverter::CodePageConverter(CodePages pages) : pages_(pages), tables_(new Tables) {
    try {
        const PageTable ansi = LoadPage(pages.ansi);
        const PageTable oem = LoadPage(pages.oem);
        tables_->unicodeToAnsi.assign(0x10000, 0);
        std::vector<unsigned char>& unicodeToOem = tables_->unicodeToOem;
        unicodeToOem.assign(0x10000, 0);
        for (int b = 128; b < 256; ++b) {
            // A character that two bytes share keeps the lower byte.
            const char32_t a = ansi[b - 128], o = oem[b - 128];
            if (a != kUnmapped && a < 0x10000 && tables_->unicodeToAnsi[a] == 0) {
                tables_->unicodeToAnsi[a] = static_cast<unsigned char>(b);
            }
            if (o != kUnmapped && o < 0x10000 && unicodeToOem[o] == 0) {
                unicodeToOem[o] = static_cast<unsigned char>(b);
            }
        }
        for (int b = 0; b < 256; ++b) {
            if (b < 128) {
                tables_->ansiToOem[b] = static_cast<char>(b);
                tables_->oemToUtf8[b] = std::string(1, static_cast<char>(b));
                continue;
            }
            const char32_t a = ansi[b - 128];
            const unsigned char o = a != kUnmapped && a < 0x10000 ? unicodeToOem[a] : 0;
            tables_->ansiToOem[b] = o != 0 ? static_cast<char>(o) : BestFitOem(a, unicodeToOem);
            if (oem[b - 128] != kUnmapped) {
                AppendUtf8(tables_->oemToUtf8[b], oem[b - 128]);
            } else {
                tables_->oemToUtf8[b] = "?";
            }
        }
    } catch (...) {
        delete tables_;
        throw;
    }
}

CodePageConverter::~CodePageConverter() {
    delete tables_;
}

std::string CodePageConverter::ToAnsi(std::string_view utf8, MissingCount* missing) const {
    std::string out;
    ToAnsi(utf8, out, missing);
    return out;
}

void CodePageConverter::ToAnsi(std::string_view utf8, std::string& out,
                               MissingCount* missing) const {
    // Most cell texts are plain ASCII and are copied as they are.
    size_t i = 0;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) {
        ++i;
    }
    out.assign(utf8.substr(0, i));
    if (i == utf8.size()) {
        return;
    }
    out.reserve(utf8.size());
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        const long c = NextUtf8(utf8, i);
        const unsigned char mapped = c >= 0 && c < 0x10000 ? tables_->unicodeToAnsi[c] : 0;
        out += mapped != 0 ? static_cast<char>(mapped) : '?';
        if (mapped == 0 && missing != nullptr) {
            ++*missing;
        }
    }
}

std::string CodePageConverter::AnsiToOem(std::string_view ansi, MissingCount* missing) const {
    std::string out(ansi);
    AnsiToOemInPlace(out, missing);
    return out;
}

void CodePageConverter::AnsiToOemInPlace(std::string& text, MissingCount* missing) const {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        c = tables_->ansiToOem[byte];
        // An upper-half character that became "?" is one the OEM page lacks.
        if (missing != nullptr && byte >= 0x80 && c == '?') {
            ++*missing;
        }
    }
}

std::string CodePageConverter::Utf8ToOem(std::string_view utf8) const {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const long c = NextUtf8(utf8, i);
        if (c >= 0 && c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const unsigned char mapped = c > 0 && c < 0x10000 ? tables_->unicodeToOem[c] : 0;
        out += mapped != 0 ? static_cast<char>(mapped)
               : c > 0     ? BestFitOem(static_cast<char32_t>(c), tables_->unicodeToOem)
                           : '?';
    }
    return out;
}

std::string CodePageConverter::OemToUtf8(std::string_view oem) const {
    std::string out;
    out.reserve(oem.size());
    for (char c : oem) {
        out += tables_->oemToUtf8[static_cast<unsigned char>(c)];
    }
    return out;
}

std::string AnsiToUtf8(std::string_view ansi, int codePage) {
    const PageTable page = LoadPage(codePage);
    std::string out;
    out.reserve(ansi.size());
    for (char byte : ansi) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 128) {
            out += byte;
        } else {
            AppendUtf8(out, page[b - 128] != kUnmapped ? page[b - 128] : U'\uFFFD');
        }
    }
    return out;
}

}  // namespace rivarad
