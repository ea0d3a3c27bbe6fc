#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integer_text.h"
#include "page_setup.h"

namespace rivarad {

// The settings of one sheet number, each named after its registry value: the nine of the
// range and layout lists, then the five of the page.
struct SheetProfile {
    std::string startcol;
    std::string fincol;
    std::int32_t startrow = 0;
    std::int32_t finrow = 0;
    std::int32_t tabstart = 0;
    std::string colswidth;  // comma text
    std::string horlines;
    std::string horspaces;
    std::string commas;
    std::int32_t pagelength = 0;  // lines per page, 0 for continuous paper
    std::string repeatrows;       // comma text of rows repeated at the top of later pages
    std::string setup;            // the printer's start codes in setup-string notation
    std::string printer;          // CUPS destination, empty for the default
    std::int32_t codepage = 0;    // the printer's OEM code page, 0 for the locale's
    bool operator==(const SheetProfile&) const = default;
};

// The five range values of a profile: the rectangle a print reads, as last loaded or saved.
struct ProfileRange {
    std::string startcol;
    std::string fincol;
    std::int32_t startrow = 0;
    std::int32_t finrow = 0;
    std::int32_t tabstart = 0;
    bool operator==(const ProfileRange&) const = default;
};

ProfileRange RangeOf(const SheetProfile& profile);

// The items of the settings dialog's lists: the only in-memory copy of the layout lists.
struct WorkingLists {
    std::vector<std::string> colsWidth;
    std::vector<std::string> horLines;
    std::vector<std::string> horSpaces;
    std::vector<std::string> commas;
    std::vector<std::string> repeatRows;
    bool operator==(const WorkingLists&) const = default;
};

// The texts of the settings dialog's page controls as they stand: page length, setup string,
// printer and code page.
struct PageValues {
    std::string pagelength = "0";
    std::string setup = kDefaultSetup;
    std::string printer;
    std::string codepage = "0";  // 0: the printer's own, else the locale's
    bool operator==(const PageValues&) const = default;
};

// The lists and page values of a stored profile, as its controls would show them.
WorkingLists ListsOf(const SheetProfile& profile);
PageValues PageValuesOf(const SheetProfile& profile);

// A sheet number given as text (as StrToInt reads it, 1 to 99); anything else throws
// std::invalid_argument with the user's message.
int SheetNumberOf(const std::string& text);

// The comma text of a list ("20,15,8"; items with quotes, commas or blanks are quoted).
std::string CommaTextOf(const std::vector<std::string>& items);
// The items of a comma text; blanks separate like commas, an empty last item is lost.
std::vector<std::string> ItemsOfCommaText(std::string_view text);

}  // namespace rivarad
