#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivarad {

// The ANSI and OEM code pages of a locale, paired the way Windows pairs them.
struct CodePages {
    int ansi = 1252;
    int oem = 437;
    bool operator==(const CodePages&) const = default;
};

// The pair of an OEM page: CodePagesForOem's, else 1252 with it.
CodePages CodePagesOfOem(int oem);
// The pair for a POSIX locale name such as "ru_RU.UTF-8", "uz_UZ@cyrillic", "C".
CodePages CodePagesForLocale(std::string_view localeName);
// The pair of the user's locale (LC_ALL, else LC_CTYPE, else LANG).
CodePages CodePagesFromEnvironment();

// The OEM pages Rivarad pairs with the locales, in increasing order: the pages a printer's
// code page may be chosen from.
const std::vector<int>& OemCodePages();
// The pair of an OEM page of OemCodePages(): the ANSI page that Windows pairs with it
// (866 with 1251, 852 with 1250, 437 and 850 with 1252, ...); nothing for any other page.
std::optional<CodePages> CodePagesForOem(int oemCodePage);
// The pair a print uses: the chosen OEM page's, or the locale's pair when none is chosen (0).
// A page that is not one of OemCodePages() throws a message naming it.
CodePages CodePagesOfChoice(int oemCodePage, CodePages localePages);

// Counts the characters that a conversion gives as "?" because the code page lacks them (or
// malformed UTF-8 gives no character at all); best-fit characters are not counted.
using MissingCount = long;

// Conversions between Unicode (UTF-8) and the two single-byte code pages. The tables are built
// with iconv once, in the constructor (which throws when iconv knows neither the page nor a
// built-in table of it exists); every conversion afterwards is a table lookup.
class CodePageConverter {
  public:
    explicit CodePageConverter(CodePages pages);
    ~CodePageConverter();
    CodePageConverter(const CodePageConverter&) = delete;
    CodePageConverter& operator=(const CodePageConverter&) = delete;

    CodePages pages() const { return pages_; }
    // UTF-8 to the ANSI page; a character the page lacks becomes "?", and so does every byte of
    // malformed UTF-8. Characters beyond U+FFFF become a single "?". Each such "?" is added to
    // missing when it is given.
    std::string ToAnsi(std::string_view utf8, MissingCount* missing = nullptr) const;
    // The same into out, which it replaces, so that a buffer's capacity serves text after text.
    void ToAnsi(std::string_view utf8, std::string& out, MissingCount* missing = nullptr) const;
    // An ANSI line to the OEM page, one byte for one; bytes below 128 pass unchanged. A character
    // the OEM page lacks becomes its closest OEM character (quotes to " and ', dashes to -, the
    // no-break space to the page's own or a space, the ellipsis to .), anything else "?",
    // which is added to missing when it is given.
    std::string AnsiToOem(std::string_view ansi, MissingCount* missing = nullptr) const;
    // The same on the bytes of text, in place.
    void AnsiToOemInPlace(std::string& text, MissingCount* missing = nullptr) const;
    // UTF-8 straight to the OEM page, for text that never was in the ANSI page (a text file
    // printed as it is): a character of the OEM page takes its byte, box drawing included;
    // one it lacks takes the same closest character as in AnsiToOem, else "?", as does every
    // byte of malformed UTF-8.
    std::string Utf8ToOem(std::string_view utf8) const;
    // OEM bytes to UTF-8, for showing printer text on screen.
    std::string OemToUtf8(std::string_view oem) const;

  private:
    struct Tables;
    CodePages pages_;
    Tables* tables_;
};

// The bytes of a single-byte code page as UTF-8; a byte the page leaves undefined becomes
// U+FFFD. Throws as the converter does for a page that is not available.
std::string AnsiToUtf8(std::string_view ansi, int codePage);

}  // namespace rivarad
