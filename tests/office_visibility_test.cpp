// Hidden rows in the bulk read against a real headless LibreOffice: a row is hidden by its own
// height alone, whether column A (or more columns) is hidden too, and in blocks whose rows are
// all hidden.

#include <gtest/gtest.h>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "office_app.h"
#include "office_uno.h"
#include "private_office.h"

namespace rivarad::testing {
namespace {

namespace css = ::com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

constexpr int kRows = 12;
constexpr int kColumns = 3;
// Row 3 alone, and rows 6 to 9 together, so that a block can consist of hidden rows only.
const std::vector<int> kHiddenRows = {3, 6, 7, 8, 9};

void Hide(const Reference<css::container::XIndexAccess>& lines, int index) {
    Reference<css::beans::XPropertySet>(lines->getByIndex(index), UNO_QUERY_THROW)
        ->setPropertyValue("IsVisible", Any(false));
}

// A sheet of numbers with the rows of kHiddenRows hidden and the first hiddenColumns columns
// hidden, saved as .ods.
void SaveSheet(const std::filesystem::path& file, int hiddenColumns) {
    auto connection = office::TryConnect(PrivateOffice::Shared().Options().pipeName);
    ASSERT_TRUE(connection.has_value());
    auto document = connection->Desktop()->loadComponentFromURL(
        "private:factory/scalc", "_blank", 0, office::Properties({{"Hidden", Any(true)}}));
    Reference<css::container::XIndexAccess> sheets(
        Reference<css::sheet::XSpreadsheetDocument>(document, UNO_QUERY_THROW)->getSheets(),
        UNO_QUERY_THROW);
    Reference<css::sheet::XSpreadsheet> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            sheet->getCellByPosition(column, row)->setValue(row * 10 + column);
        }
    }
    Reference<css::table::XColumnRowRange> lines(sheet, UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> rows(lines->getRows(), UNO_QUERY_THROW);
    for (int row : kHiddenRows) {
        Hide(rows, row - 1);
    }
    Reference<css::container::XIndexAccess> columns(lines->getColumns(), UNO_QUERY_THROW);
    for (int column = 0; column < hiddenColumns; ++column) {
        Hide(columns, column);
    }
    Reference<css::frame::XStorable>(document, UNO_QUERY_THROW)
        ->storeToURL(office::FileUrl(file.string()),
                     office::Properties(
                         {{"FilterName", Any(rtl::OUString("calc8"))}, {"Overwrite", Any(true)}}));
    Reference<css::util::XCloseable>(document, UNO_QUERY_THROW)->close(true);
}

std::vector<char> ExpectedHidden(int firstRow, int lastRow) {
    std::vector<char> hidden;
    for (int row = firstRow; row <= lastRow; ++row) {
        bool listed = false;
        for (int h : kHiddenRows) {
            listed = listed || h == row;
        }
        hidden.push_back(listed ? 1 : 0);
    }
    return hidden;
}

struct Case {
    int hiddenColumns;
    int firstColumn, lastColumn, firstRow, lastRow;
};

class HiddenRows : public ::testing::TestWithParam<Case> {};

TEST_P(HiddenRows, FollowTheRowsAloneAsTheCellReadsDo) {
    const Case c = GetParam();
    TempDir dir;
    const auto file = dir / ("hidden" + std::to_string(c.hiddenColumns) + ".ods");
    SaveSheet(file, c.hiddenColumns);
    auto app = CreateOfficeApp(PrivateOffice::Shared().Options());
    auto book = app->AddWorkbook(file.string());
    auto sheet = book->ActiveSheet();

    const CellBlock bulk = sheet->ReadBlock(c.firstColumn, c.lastColumn, c.firstRow, c.lastRow);
    const CellBlock single =
        sheet->Worksheet::ReadBlock(c.firstColumn, c.lastColumn, c.firstRow, c.lastRow);
    EXPECT_EQ(bulk.hidden, ExpectedHidden(c.firstRow, c.lastRow));
    EXPECT_EQ(bulk.hidden, single.hidden);
    EXPECT_EQ(bulk.values, single.values);
    if (c.lastColumn >= c.firstColumn && !bulk.Hidden(c.firstRow)) {
        EXPECT_EQ(bulk.At(c.firstColumn, c.firstRow),
                  Value::Double((c.firstRow - 1) * 10 + c.firstColumn - 1));
    }

    sheet.reset();
    book->Close();
    app->Release();
}

INSTANTIATE_TEST_SUITE_P(Blocks, HiddenRows,
                         ::testing::Values(Case{0, 1, 3, 1, kRows},  // nothing but rows hidden
                                           Case{1, 1, 3, 1, kRows},  // column A hidden
                                           Case{2, 1, 3, 1, kRows},  // columns A and B hidden
                                           Case{1, 2, 3, 2, 5},      // a block right of A
                                           Case{0, 1, 3, 6, 9},      // hidden rows only
                                           Case{1, 1, 3, 6, 9},      // the same, A hidden
                                           Case{1, 1, 0, 1, kRows}   // no columns at all
                                           ));

}  // namespace
}  // namespace rivarad::testing
