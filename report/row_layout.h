#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cell_format.h"
#include "print_file.h"
#include "profile.h"
#include "spreadsheet.h"

namespace rivarad {

// The longest line a print may hold, in characters: the widths of ColsWidth together, and any
// one row line, stay within it. No character printer comes near it; anything longer is a typing
// error (a width of 2000000000), not a ledger.
constexpr std::int64_t kMaxLineWidth = 1000000;

// The four layout tables, built from the working lists by every print. They hold exactly the
// lists' entries; a slot past the last entry reads as a slot without an entry.
struct LayoutTables {
    std::vector<std::int32_t> colWidths;      // ColsWidth
    std::vector<std::int32_t> separatorRows;  // HorLines
    std::vector<std::int32_t> blankRows;      // HorSpaces
    std::vector<std::int32_t> decimalPlaces;  // Commas
    std::int64_t totalWidth = 0;              // sum of every width, the separator line's length
    std::vector<std::int32_t> repeatRows;     // RepeatRows: rows repeated on later pages
    int pageLength = 0;                       // lines per page, 0 for continuous paper

    // Width of the p-th printed column, 0 without an entry.
    int ColWidth(std::int64_t p) const;
    // Decimal places of the p-th printed column, -1 without an entry.
    int DecimalPlaces(std::int64_t p) const;
};

// Converts the working lists, in the order ColsWidth, HorLines, HorSpaces, Commas, RepeatRows;
// an item that is no integer throws "'<item>' is not a valid integer value", a repeated row
// below 1 a message naming it, and a ColsWidth whose widths come to more than kMaxLineWidth
// throws naming the item that passes it. The page length stays 0.
LayoutTables LoadLayoutTables(const WorkingLists& lists);

// The rectangle of one print: the column numbers of startcol and fincol, the first and last
// row, and tabstart, the first row of the table proper.
struct PrintRange {
    int firstCol = 1;
    int lastCol = 0;
    int startrow = 1;
    int finrow = 0;
    int tabstart = 1;
};

// Where the lines of WriteSheetRows go; PrintFile in the print, other sinks in tests.
using LineSink = std::function<void(const std::string& bytes)>;

// Appends the lines of the range's rows and columns to the sink: separator
// and blank lines before the rows the tables name, hidden rows left out, header rows (above
// tabstart) as their texts run together, table rows through FormatTableCell, each row line
// converted from ANSI to OEM. Cells are read in blocks of rows through
// Worksheet::ReadBlockToPrint.
// rowsLaidOut, when given, is told the number of sheet rows done after each row.
// With a page length above 0 the lines are cut into pages of exactly that many lines: when a
// page is full, the next line starts a new page, whose first line begins with a form feed
// (byte 12) and which holds first the lines of the repeated rows (laid out as anywhere else,
// hidden ones left out) and then the lines that follow. Repeated rows that leave no room for
// another line on a page throw before anything is written.
void WriteSheetRows(Worksheet& sheet, const PrintRange& range, const LayoutTables& tables,
                    const TextContext& text, const LineSink& writeLine,
                    const std::function<void(int)>& rowsLaidOut = {});

// The same, appending to the open print file.
void WriteSheetRows(Worksheet& sheet, const PrintRange& range, const LayoutTables& tables,
                    const TextContext& text, PrintFile& file,
                    const std::function<void(int)>& rowsLaidOut = {});

// Rows per bulk read for a range of the given width: at most 5000, fewer for wide ranges so
// that one block stays small.
int BlockRows(std::int64_t columnCount);

// A view of a worksheet that reads only through its cell lookups, one round trip per call, as
// a print without bulk reads would: for comparisons and measurements.
class CellByCellSheet : public Worksheet {
  public:
    explicit CellByCellSheet(Worksheet& sheet) : sheet_(sheet) {}
    std::unique_ptr<Range> GetRange(const std::string& a1Address) override {
        return sheet_.GetRange(a1Address);
    }
    SheetSize Size() override { return sheet_.Size(); }

  private:
    Worksheet& sheet_;
};

}  // namespace rivarad
