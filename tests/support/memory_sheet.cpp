/*
 * Answers cell lookups on a sheet kept in maps: GetRange parses an A1 address and returns a range
 * that reads the sheet when asked. Cells are keyed by row first, although the methods take column
 * first.
 */
#include "memory_sheet.h"

#include "cell_address.h"

namespace rivarad {

// Holds a plain reference, so it must not outlive its sheet. Values are looked up at each call, so
// a Set made after GetRange is seen.
class MemoryWorksheet::MemoryRange : public Range {
  public:
    MemoryRange(MemoryWorksheet& sheet, int column, int row)
        : sheet_(sheet), column_(column), row_(row) {}

    Value GetValue() override {
        // Checked before the lookup, so a cell marked unreadable fails whether or not it has a
        // value.
        if (sheet_.unreadable_.count({row_, column_}) != 0) {
            throw std::runtime_error("The value of " + CellAddress(column_, row_) +
                                     " cannot be read");
        }
        auto it = sheet_.cells_.find({row_, column_});
        return it == sheet_.cells_.end() ? Value::Empty() : it->second;
    }

    double Height() override { return sheet_.hidden_.count(row_) != 0 ? 0.0 : 12.75; }

  private:
    MemoryWorksheet& sheet_;
    int column_;
    int row_;
};

namespace {

// Splits "AB12" into column 28 and row 12; false when it is no A1 address inside the sheet.
bool ParseAddress(const std::string& address, int& column, int& row) {
    std::size_t i = 0;
    long long col = 0;
    while (i < address.size() &&
           ((address[i] >= 'A' && address[i] <= 'Z') || (address[i] >= 'a' && address[i] <= 'z'))) {
        // Clearing bit 0x20 makes lower case upper. "AMJ" runs 1, 39, 1024 and is the last column
        // accepted; checking the limit at each letter also keeps long input from overflowing.
        col = col * 26 + ((address[i] & ~0x20) - 'A' + 1);
        if (col > MemoryWorksheet::kMaxColumns) {
            return false;
        }
        ++i;
    }
    if (i == 0 || i == address.size()) {
        return false;
    }
    long long r = 0;
    for (; i < address.size(); ++i) {
        if (address[i] < '0' || address[i] > '9') {
            return false;
        }
        r = r * 10 + (address[i] - '0');
        if (r > MemoryWorksheet::kMaxRows) {
            return false;
        }
    }
    if (r < 1) {
        return false;
    }
    column = static_cast<int>(col);
    row = static_cast<int>(r);
    return true;
}

}  // namespace

std::unique_ptr<Range> MemoryWorksheet::GetRange(const std::string& a1Address) {
    // Counted before parsing, so refused addresses count as lookups too.
    ++rangeLookups_;
    int column = 0;
    int row = 0;
    if (!ParseAddress(a1Address, column, row)) {
        throw std::runtime_error("Invalid cell address " + a1Address);
    }
    return std::make_unique<MemoryRange>(*this, column, row);
}

}  // namespace rivarad
