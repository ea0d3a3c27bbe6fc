/*
 * Sizes blocks of cell values and fills them from a worksheet cell by cell. Sized makes a new
 * block and Resize reshapes a used one by the same arithmetic. ReadBlock fills a Sized block,
 * asking each row's visibility before its values.
 */
#include "spreadsheet.h"

#include "cell_address.h"
#include "workbook_file.h"

namespace rivarad {

CellBlock CellBlock::Sized(int firstColumn, int lastColumn, int firstRow, int lastRow) {
    CellBlock block;
    block.firstColumn = firstColumn;
    block.columnCount = lastColumn >= firstColumn ? lastColumn - firstColumn + 1 : 0;
    block.firstRow = firstRow;
    block.rowCount = lastRow >= firstRow ? lastRow - firstRow + 1 : 0;
    block.values.resize(static_cast<std::size_t>(block.rowCount) * block.columnCount);
    block.hidden.resize(static_cast<std::size_t>(block.rowCount));
    return block;
}

void CellBlock::Resize(int first, int last, int fromRow, int toRow) {
    firstColumn = first;
    columnCount = last >= first ? last - first + 1 : 0;
    firstRow = fromRow;
    rowCount = toRow >= fromRow ? toRow - fromRow + 1 : 0;
    values.resize(static_cast<std::size_t>(rowCount) * columnCount);
    // resize keeps the old elements that still fit, so their contents are emptied here.
    for (Value& value : values) {
        value.kind = ValueKind::Empty;
        value.integer = 0;
        value.number = 0.0;
        value.logical = false;
        value.text.clear();
    }
    hidden.assign(static_cast<std::size_t>(rowCount), 0);
}

void SpreadsheetApp::CheckWorkbookFile(const std::string& templatePath) {
    // Unqualified, the name would find this member and call it again without end.
    rivarad::CheckWorkbookFile(templatePath);
}

CellBlock Worksheet::ReadBlock(int firstColumn, int lastColumn, int firstRow, int lastRow) {
    CellBlock block = CellBlock::Sized(firstColumn, lastColumn, firstRow, lastRow);
    auto value = block.values.begin();
    for (int row = firstRow; row <= lastRow; ++row) {
        const bool hidden = GetRange(CellAddress(1, row))->Height() == 0;
        block.hidden[static_cast<std::size_t>(row - firstRow)] = hidden;
        // value advances in the loop header, so the skipped cells of a hidden row still move it on
        // to the next row's place.
        for (int column = firstColumn; column <= lastColumn; ++column, ++value) {
            if (hidden) {
                continue;
            }
            // The lookup stands outside the try: an address the sheet rejects ends the read, while
            // a failing GetValue costs one cell.
            auto range = GetRange(CellAddress(column, row));
            try {
                *value = range->GetValue();
            } catch (const std::exception&) {
                *value = Value::Error(0);
            }
        }
    }
    return block;
}

}  // namespace rivarad
