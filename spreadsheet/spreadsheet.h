#pragma once

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "value.h"

namespace rivarad {

// How the window of the workbook in print is shown.
enum class ShowState { Minimized, Normal };

// One cell, looked up by its A1 address.
class Range {
  public:
    virtual ~Range() = default;
    // The cell's value; throws when the value cannot be read.
    virtual Value GetValue() = 0;
    // The row's height in points, 0 for a hidden row.
    virtual double Height() = 0;
};

// A rectangle read in one go: the values of its cells row by row and which rows are hidden.
// The values of a hidden row are left empty: nobody prints them.
struct CellBlock {
    int firstColumn = 1;
    int columnCount = 0;
    int firstRow = 1;
    int rowCount = 0;
    std::vector<Value> values;  // rowCount * columnCount, row after row
    std::vector<char> hidden;   // one flag per row

    // A block of columns firstColumn..lastColumn and rows firstRow..lastRow (none where the last
    // is below the first), every value empty and every row visible.
    static CellBlock Sized(int firstColumn, int lastColumn, int firstRow, int lastRow);
    // Makes this block one of that size as Sized does, keeping its buffers (the values' texts
    // included) for the new values: a print reads block after block into the same memory.
    void Resize(int firstColumn, int lastColumn, int firstRow, int lastRow);

    const Value& At(int column, int row) const {
        return values[static_cast<std::size_t>(row - firstRow) * columnCount +
                      static_cast<std::size_t>(column - firstColumn)];
    }
    bool Hidden(int row) const { return hidden[static_cast<std::size_t>(row - firstRow)] != 0; }
};

// How many columns and rows a worksheet can hold; no cell exists beyond them.
struct SheetSize {
    int columns = INT_MAX;
    int rows = INT_MAX;
};

class Worksheet {
  public:
    virtual ~Worksheet() = default;

    // The sheet's columns and rows; a sheet that does not know its bounds gives INT_MAX for
    // both, and its lookups alone decide what exists.
    virtual SheetSize Size() { return {}; }

    // The cell at an A1 address (given as both corners); an address the sheet rejects throws.
    virtual std::unique_ptr<Range> GetRange(const std::string& a1Address) = 0;

    // Columns firstColumn..lastColumn of rows firstRow..lastRow (lastColumn < firstColumn reads
    // no cells, only the rows' visibility). A row is hidden when the height of its cell in
    // column A is 0. A value whose read fails is given as an error value, which prints the same.
    // This default reads cell by cell through GetRange, in the order a row-by-row print reads;
    // the office layer overrides it with a few bulk calls that give the same values.
    virtual CellBlock ReadBlock(int firstColumn, int lastColumn, int firstRow, int lastRow);
    // ReadBlock for a print, which shows every error alike: an error value may come without
    // its code (as Value::Error(0)), which spares the office a question per error cell.
    virtual CellBlock ReadBlockToPrint(int firstColumn, int lastColumn, int firstRow, int lastRow) {
        return ReadBlock(firstColumn, lastColumn, firstRow, lastRow);
    }
    // ReadBlockToPrint into block, whose buffers the read may reuse; the block is then exactly
    // what ReadBlockToPrint gives. A failed read leaves block unspecified.
    virtual void ReadBlockToPrintInto(CellBlock& block, int firstColumn, int lastColumn,
                                      int firstRow, int lastRow) {
        block = ReadBlockToPrint(firstColumn, lastColumn, firstRow, lastRow);
    }
};

class Workbook {
  public:
    virtual ~Workbook() = default;
    // The active sheet of the workbook's current view; anything that is no worksheet fails
    // with "Interface not supported".
    virtual std::unique_ptr<Worksheet> ActiveSheet() = 0;
    // Closes the document without saving it.
    virtual void Close() = 0;
};

// The workbook that a print of the active workbook would take, as its window names it.
struct ActiveBookName {
    std::string title;  // empty: no workbook is open
    std::string sheet;
};

// The spreadsheet application driven by the print command.
class SpreadsheetApp {
  public:
    virtual ~SpreadsheetApp() = default;
    // Attaches to a running application, else starts one. Every other operation connects first
    // when no connection is held.
    virtual void Connect() = 0;
    // Visible and WindowState stand for the window of the workbook in print: the one that
    // ActiveWorkbook or AddWorkbook gave last, before either the one the user last worked in.
    // An application with one window for all its workbooks simply uses that window.
    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual ShowState WindowState() = 0;
    virtual void SetWindowState(ShowState state) = 0;
    virtual void SetScreenUpdating(bool on) = 0;
    // The active workbook (the one the user last worked in), or null when none is open.
    virtual std::unique_ptr<Workbook> ActiveWorkbook() = 0;
    // Refuses, naming the file, a template that no workbook can be made from (no such file, a
    // folder, unreadable, empty, only a password opens it), before the application is asked.
    virtual void CheckWorkbookFile(const std::string& templatePath);
    // Workbooks.Add: a new workbook made from a template file; the file itself is never changed.
    virtual std::unique_ptr<Workbook> AddWorkbook(const std::string& templatePath) = 0;
    // Workbooks.Count: the open workbooks.
    virtual int WorkbookCount() = 0;
    // True when the application shows no windows, so nobody can see or close its documents.
    virtual bool Headless() = 0;
    // Disconnects without asking the application to quit; nothing is saved or closed.
    virtual void Release() = 0;
};

}  // namespace rivarad
