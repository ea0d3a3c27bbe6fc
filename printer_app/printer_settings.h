#pragma once

// The settings of a printer of the printer application, as IPP attributes carry them: the OEM
// code page of its text, its page length and its start codes. Plain C++, apart from PAPPL.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivarad::printer_app {

// The names of the settings as vendor attributes (code-page-default, code-page-supported, ...)
// and as the fields of the printer's web page.
inline constexpr const char* kCodePageAttribute = "code-page";
inline constexpr const char* kPageLengthAttribute = "page-length";
inline constexpr const char* kSetupAttribute = "setup-codes";

struct PrinterSettings {
    int codePage = 437;           // an OEM page of CodePageKeywords()
    std::int32_t pageLength = 0;  // lines per page, 0 for an endless strip
    std::string setup = "\\015";  // the start codes in setup-string notation
};

// The settings of a new printer: the OEM page of the locale the application runs in (866 for a
// Russian one) and a profile's defaults, condensed print and an endless strip.
PrinterSettings DefaultSettings();

// The OEM pages a printer can print, as keywords: "cp437", "cp850", ..., "cp866".
const std::vector<std::string>& CodePageKeywords();
std::string CodePageKeyword(int codePage);
// The page of a keyword of CodePageKeywords(); throws a message naming the value otherwise.
int CodePageOfKeyword(std::string_view keyword);

// The settings a job prints with, read from the text values of the three attributes (the
// printer's defaults, or the job's own); an empty code page or page length keeps the default's,
// an empty setup string sends no start codes (their line is then empty). A value that is
// none (an unknown code page, a page length outside 0 to 255, a setup string that is no valid
// notation) throws a message naming it, and the job is not printed.
PrinterSettings SettingsOf(std::string_view codePage, std::string_view pageLength,
                           std::string_view setup);

// Why a value of one of the settings (code-page, page-length or setup-codes, also with
// "-default") is none, naming it; empty when it is valid or the name is no setting.
std::string SettingRefusal(std::string_view name, std::string_view value);

// The setup notation of a stored value. PAPPL passes a text setting on through CUPS's
// ippAttributeString, which puts a backslash before every backslash, quote and "[" (on every
// Set-Printer-Attributes, web page and save of the state), so "\015" would come back as
// "\\015". A valid notation has a backslash only before three digits, which no such escaping
// leaves, so the escaping is undone, as often as it was done, until the value is valid; a value
// that is no escaped text, or that no undoing makes valid, comes back as it is.
std::string SetupNotationOf(std::string_view stored);
// One level of that escaping undone: "\X" becomes "X".
std::string UnescapeOnce(std::string_view text);

}  // namespace rivarad::printer_app
