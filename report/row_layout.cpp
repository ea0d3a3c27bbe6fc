#include "row_layout.h"

#include <algorithm>
#include <exception>
#include <future>
#include <stdexcept>

#include <QtGlobal>

#include "cell_address.h"
#include "page_setup.h"
#include "profile_controls.h"
#include "user_text.h"

namespace rivarad {

namespace {

constexpr int kMaxBlockRows = 5000;
constexpr std::int64_t kMaxBlockCells = 50000;
constexpr char kSeparatorChar = static_cast<char>(196);
constexpr char kFormFeed = 12;

// The integers of a list's items; an item that is none fails naming the list and the item's
// place in it: item is the list's caption with %1 for that place and %2 for the reason.
std::vector<std::int32_t> Convert(const std::vector<std::string>& items, const char* item) {
    std::vector<std::int32_t> table;
    table.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            table.push_back(StrToInt(items[i]));
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(
                FormatText(Tr("RowLayout", item), {std::to_string(i + 1), error.what()}));
        }
    }
    return table;
}

// A range past the sheet's last column or row, or a repeated row past its last row, is refused
// before any row is read, with the sheet's bound and the value to change.
void CheckRangeFitsTheSheet(Worksheet& sheet, const PrintRange& range, const LayoutTables& tables) {
    const SheetSize size = sheet.Size();
    if (range.firstCol <= range.lastCol && range.lastCol > size.columns) {
        throw std::runtime_error(
            FormatText(Tr("RowLayout",
                          "The last column %1 lies past the last column of the sheet, %2: set "
                          "the last column to %2 or one before it"),
                       {ColumnLetters(range.lastCol), ColumnLetters(size.columns)}));
    }
    if (range.startrow <= range.finrow && range.finrow > size.rows) {
        throw std::runtime_error(
            FormatText(Tr("RowLayout",
                          "The last row %1 lies past the last row of the sheet, %2: set the "
                          "last row to %2 or one before it"),
                       {std::to_string(range.finrow), std::to_string(size.rows)}));
    }
    if (tables.pageLength > 0) {
        for (const std::int32_t r : tables.repeatRows) {
            if (r > size.rows) {
                throw std::runtime_error(
                    FormatText(Tr("RowLayout",
                                  "The repeated row %1 lies past the last row of the sheet, %2: "
                                  "remove it on the page \"Page\" of the settings"),
                               {std::to_string(r), std::to_string(size.rows)}));
            }
        }
    }
}

// Writes one line for every entry under the cursor that names row r; the cursor stops at the
// first entry that does not, and past the last entry as at an empty slot.
void WriteListedLines(const std::vector<std::int32_t>& rows, std::size_t& cursor, std::int64_t r,
                      const std::string& line, const LineSink& writeLine) {
    while (cursor < rows.size() && rows[cursor] == r) {
        writeLine(line);
        ++cursor;
    }
}

bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// A header cell: its text trimmed of codes 0 to 32 at both ends, a TAB when the text is empty
// or the value has no text form.
void AppendHeaderCell(std::string& line, const Value& value, const TextContext& text) {
    std::string cell;
    try {
        cell = CellText(value, text);
    } catch (const std::exception&) {
        cell.clear();
    }
    if (cell.empty()) {
        line += '\t';
        return;
    }
    auto first = std::find_if_not(cell.begin(), cell.end(), IsTrimmed);
    auto last = std::find_if_not(cell.rbegin(), cell.rend(), IsTrimmed).base();
    if (first < last) {
        line.append(first, last);
    }
}

// The line of one visible row, in the ANSI code page, into line (whose capacity is reused
// from row to row).
void RowLine(std::string& line, const CellBlock& block, const PrintRange& range, std::int64_t r,
             const LayoutTables& tables, const TextContext& text) {
    line.clear();
    const int row = static_cast<int>(r);
    if (r < range.tabstart) {
        for (std::int64_t c = range.firstCol; c <= range.lastCol; ++c) {
            AppendHeaderCell(line, block.At(static_cast<int>(c), row), text);
        }
        return;
    }
    int spillCount = 0;
    for (std::int64_t c = range.firstCol; c <= range.lastCol; ++c) {
        const std::int64_t p = c - range.firstCol;
        AppendTableCell(line, block.At(static_cast<int>(c), row), tables.ColWidth(p),
                        tables.DecimalPlaces(p), spillCount, text);
    }
}

// The rows firstRow..lastRow read in one bulk call. Should the bulk read fail, the rows are
// read again cell by cell, one row at a time, by the caller, so that the failure surfaces at
// the row and cell where a cell-by-cell print meets it, after the same lines.
// Only the part of the range that the sheet holds is read: a row beyond its last row, or a
// visible row whose columns run past its last column, fails at once with the sheet's own error
// for the first cell that a cell-by-cell print would miss, and nothing is allocated for the
// cells that cannot exist.
// While a block is laid out, the next one is read on another thread (the office works while
// this process lays out), into a second block whose buffers serve block after block; every
// other read of the sheet waits for it first, so that the sheet is never asked two things at
// once.
struct RowSource {
    Worksheet& sheet;
    int firstCol;
    int lastCol;
    SheetSize size;
    CellBlock block;
    std::int64_t blockEnd = 0;  // last row of the current block, or of the failed bulk read
    bool cellByCell = false;    // the current block's rows are read one by one
    CellBlock next;             // the block read ahead
    std::future<void> reading;  // its read, while it has not been taken
    std::int64_t nextFirst = 0;
    std::int64_t nextLast = 0;

    RowSource(Worksheet& s, int first, int last)
        : sheet(s), firstCol(first), lastCol(last), size(s.Size()) {}
    ~RowSource() { Settle(); }
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    // The last column read: the range's, or the sheet's when the range runs past it.
    int ReadLastCol() const { return std::min(lastCol, size.columns); }

    // The last row of the block that starts at row r.
    std::int64_t BlockEnd(std::int64_t r, std::int64_t finrow) const {
        const int readLast = ReadLastCol();
        return std::min<std::int64_t>(
            std::min<std::int64_t>(finrow, size.rows),
            r + BlockRows(readLast >= firstCol ? std::int64_t{readLast} - firstCol + 1 : 0) - 1);
    }

    // Waits until the read ahead, if any, is done (its block or failure stays for Take).
    void Settle() {
        if (reading.valid()) {
            reading.wait();
        }
    }

    // Reads the block of rows first to last into block: the one read ahead when it is that one.
    void Take(std::int64_t first, std::int64_t last) {
        try {
            if (reading.valid() && nextFirst == first && nextLast == last) {
                std::future<void> done = std::move(reading);
                done.get();
                std::swap(block, next);
            } else {
                Settle();
                reading = {};
                sheet.ReadBlockToPrintInto(block, firstCol, ReadLastCol(), static_cast<int>(first),
                                           static_cast<int>(last));
            }
            cellByCell = false;
        } catch (const std::exception&) {
            cellByCell = true;
        }
    }

    // Starts reading the block that follows the current one, when the print reaches it.
    void ReadAhead(std::int64_t first, std::int64_t finrow) {
        if (lastCol > size.columns || first > std::min<std::int64_t>(finrow, size.rows)) {
            return;  // a range past the sheet's columns fails at its first visible row
        }
        nextFirst = first;
        nextLast = BlockEnd(first, finrow);
        reading = std::async(std::launch::async, [this] {
            sheet.ReadBlockToPrintInto(next, firstCol, ReadLastCol(), static_cast<int>(nextFirst),
                                       static_cast<int>(nextLast));
        });
    }

    const CellBlock& Row(std::int64_t r, std::int64_t finrow) {
        if (r < 1 || r > size.rows) {
            // Looked up like any other row: the sheet's own error for it ends the print.
            return ReadOneRow(r);
        }
        if (blockEnd < r) {
            blockEnd = BlockEnd(r, finrow);
            Take(r, blockEnd);
            ReadAhead(blockEnd + 1, finrow);
        }
        const CellBlock& row = cellByCell ? ReadOneRow(r) : block;
        if (lastCol > size.columns && !row.Hidden(static_cast<int>(r))) {
            Settle();
            // The first cell past the sheet's last column: its lookup fails as the sheet says.
            sheet.GetRange(CellAddress(std::max(firstCol, size.columns + 1), static_cast<int>(r)));
            // A sheet that holds more than it said is read as a whole.
            CellByCellSheet single(sheet);
            block = single.ReadBlock(firstCol, lastCol, static_cast<int>(r), static_cast<int>(r));
            cellByCell = true;
            return block;
        }
        return row;
    }

    const CellBlock& ReadOneRow(std::int64_t r) {
        Settle();
        CellByCellSheet single(sheet);
        block = single.ReadBlock(firstCol, ReadLastCol(), static_cast<int>(r), static_cast<int>(r));
        return block;
    }
};

// The printed line of a visible row, in line (whose capacity is reused from row to row): laid
// out, checked against the printer line's bound and converted to the OEM code page.
const std::string& PrintedLine(std::string& line, const CellBlock& block, const PrintRange& range,
                               std::int64_t r, const LayoutTables& tables,
                               const TextContext& text) {
    RowLine(line, block, range, r, tables, text);
    if (line.size() > static_cast<std::size_t>(kMaxLineWidth)) {
        throw std::runtime_error(
            FormatText(Tr("RowLayout", "The line of row %1 is longer than %2 characters"),
                       {std::to_string(r), std::to_string(kMaxLineWidth)}));
    }
    if (text.codePages) {
        text.codePages->AnsiToOemInPlace(line, text.missing);
    }
    return line;
}

// Cuts the lines into pages of a fixed number of lines (none when it is 0): a line that finds
// the page full starts the next page with a form feed and the repeated lines.
class Pager {
  public:
    Pager(int pageLength, std::vector<std::string> repeated, const LineSink& writeLine)
        : pageLength_(pageLength), repeated_(std::move(repeated)), writeLine_(writeLine) {}

    void operator()(const std::string& line) {
        if (pageLength_ > 0 && onPage_ == pageLength_) {
            onPage_ = 0;
            if (repeated_.empty()) {
                Write(kFormFeed + line);
                return;
            }
            Write(kFormFeed + repeated_.front());
            for (std::size_t i = 1; i < repeated_.size(); ++i) {
                Write(repeated_[i]);
            }
        }
        Write(line);
    }

  private:
    void Write(const std::string& line) {
        writeLine_(line);
        ++onPage_;
    }

    int pageLength_;
    std::vector<std::string> repeated_;
    const LineSink& writeLine_;
    int onPage_ = 0;
};

// The lines of the repeated rows, in list order, each read on its own; hidden rows give none.
// Laid out once, before the first page, since a row's line depends on that row alone.
std::vector<std::string> RepeatedLines(Worksheet& sheet, const PrintRange& range,
                                       const LayoutTables& tables, const TextContext& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::int32_t r : tables.repeatRows) {
        // Read as every other row is, a source of its own each since the list may go back.
        RowSource source(sheet, range.firstCol, range.lastCol);
        const CellBlock& block = source.Row(r, r);
        if (!block.Hidden(r)) {
            lines.push_back(PrintedLine(line, block, range, r, tables, text));
        }
    }
    if (const std::string refusal = RepeatRowsRefusal(lines.size(), tables.pageLength);
        !refusal.empty()) {
        throw std::runtime_error(refusal);
    }
    return lines;
}

}  // namespace

int LayoutTables::ColWidth(std::int64_t p) const {
    return p >= 0 && p < static_cast<std::int64_t>(colWidths.size())
               ? colWidths[static_cast<std::size_t>(p)]
               : 0;
}

int LayoutTables::DecimalPlaces(std::int64_t p) const {
    return p >= 0 && p < static_cast<std::int64_t>(decimalPlaces.size())
               ? decimalPlaces[static_cast<std::size_t>(p)]
               : -1;
}

LayoutTables LoadLayoutTables(const WorkingLists& lists) {
    LayoutTables tables;
    tables.colWidths =
        Convert(lists.colsWidth, QT_TRANSLATE_NOOP("RowLayout", "Column width %1: %2"));
    // The widths a line can fill, negative ones left out: more than a printer line could ever
    // hold is refused here, before the print file is touched.
    std::int64_t filled = 0;
    for (std::size_t i = 0; i < tables.colWidths.size(); ++i) {
        const std::int32_t width = tables.colWidths[i];
        tables.totalWidth += width;
        filled += std::max(width, 0);
        if (filled > kMaxLineWidth) {
            throw RefusedValue(ValuePlace::Of(WorkingList::ColsWidth, static_cast<int>(i)),
                               FormatText(Tr("RowLayout",
                                             "Column width %1 ('%2') brings the column widths to "
                                             "more than %3 characters"),
                                          {std::to_string(i + 1), lists.colsWidth[i],
                                           std::to_string(kMaxLineWidth)}));
        }
    }
    tables.separatorRows =
        Convert(lists.horLines, QT_TRANSLATE_NOOP("RowLayout", "Separator %1: %2"));
    tables.blankRows =
        Convert(lists.horSpaces, QT_TRANSLATE_NOOP("RowLayout", "Blank line %1: %2"));
    tables.decimalPlaces =
        Convert(lists.commas, QT_TRANSLATE_NOOP("RowLayout", "Decimal places %1: %2"));
    tables.repeatRows = RepeatRowsOf(lists.repeatRows);
    return tables;
}

int BlockRows(std::int64_t columnCount) {
    if (columnCount <= 0) {
        return kMaxBlockRows;
    }
    return static_cast<int>(
        std::clamp<std::int64_t>(kMaxBlockCells / columnCount, 1, kMaxBlockRows));
}

void WriteSheetRows(Worksheet& sheet, const PrintRange& range, const LayoutTables& tables,
                    const TextContext& text, const LineSink& sink,
                    const std::function<void(int)>& rowsLaidOut) {
    const std::string separator =
        tables.totalWidth > 0
            ? std::string(static_cast<std::size_t>(tables.totalWidth), kSeparatorChar)
            : std::string();
    const std::string blank = " ";
    CheckRangeFitsTheSheet(sheet, range, tables);
    Pager pager(tables.pageLength,
                tables.pageLength > 0 ? RepeatedLines(sheet, range, tables, text)
                                      : std::vector<std::string>{},
                sink);
    const LineSink writeLine = [&pager](const std::string& bytes) { pager(bytes); };
    std::size_t separatorCursor = 0;
    std::size_t blankCursor = 0;
    RowSource source(sheet, range.firstCol, range.lastCol);
    std::string line;
    for (std::int64_t r = range.startrow; r <= range.finrow; ++r) {
        WriteListedLines(tables.separatorRows, separatorCursor, r, separator, writeLine);
        WriteListedLines(tables.blankRows, blankCursor, r, blank, writeLine);
        const CellBlock& block = source.Row(r, range.finrow);
        if (!block.Hidden(static_cast<int>(r))) {
            writeLine(PrintedLine(line, block, range, r, tables, text));
        }
        if (rowsLaidOut) {
            rowsLaidOut(static_cast<int>(r - range.startrow + 1));
        }
    }
}

void WriteSheetRows(Worksheet& sheet, const PrintRange& range, const LayoutTables& tables,
                    const TextContext& text, PrintFile& file,
                    const std::function<void(int)>& rowsLaidOut) {
    WriteSheetRows(
        sheet, range, tables, text, [&file](const std::string& bytes) { file.AppendLine(bytes); },
        rowsLaidOut);
}

}  // namespace rivarad
