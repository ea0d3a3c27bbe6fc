#include <gtest/gtest.h>

#include "private_office.h"

namespace rivarad::testing {
namespace {

TEST(PrivateOffice, StartsSavesAndStops) {
    TempDir dir;
    WorkbookFixture book;
    book.sheets[0].cells = {FixtureCell::Number("A1", 1.5), FixtureCell::Text("B2", "Привет"),
                            FixtureCell::Formula("C3", "=1/0"), FixtureCell::Date("A4", 37330)};
    book.sheets[0].hiddenRows = {2};
    for (const char* name : {"book.xls", "book.xlsx", "book.ods"}) {
        SaveWorkbook(PrivateOffice::Shared(), book, dir / name);
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    EXPECT_TRUE(PrivateOffice::Shared().Running());
}

}  // namespace
}  // namespace rivarad::testing
