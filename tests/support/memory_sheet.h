#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "spreadsheet.h"

namespace rivarad {

// A worksheet held in memory, for the report logic and its tests. It answers exactly like an
// office sheet of the same size: addresses outside it are refused, hidden rows have height 0.
class MemoryWorksheet : public Worksheet {
  public:
    static constexpr int kMaxColumns = 1024;
    static constexpr int kMaxRows = 1048576;

    void Set(int column, int row, Value value) { cells_[{row, column}] = std::move(value); }
    void Hide(int row) { hidden_.insert(row); }
    // Makes the value read of one cell fail, as an office call can.
    void FailRead(int column, int row) { unreadable_.insert({row, column}); }

    int rangeLookups() const { return rangeLookups_; }

    std::unique_ptr<Range> GetRange(const std::string& a1Address) override;
    SheetSize Size() override { return {kMaxColumns, kMaxRows}; }

  private:
    class MemoryRange;
    std::map<std::pair<int, int>, Value> cells_;  // (row, column)
    std::set<int> hidden_;
    std::set<std::pair<int, int>> unreadable_;
    int rangeLookups_ = 0;
};

}  // namespace rivarad
