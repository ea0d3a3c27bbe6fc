// Row layout on an in-memory worksheet: tables, cursors, hidden rows, header and table rows,
// code-page conversion and the reading of cells in blocks of rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "memory_sheet.h"
#include "row_layout.h"

namespace rivarad {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Byte C4 is 196, the horizontal rule of code page 866, so expected lines are compared as printer
// bytes and not as UTF-8. The width must not be negative: the cast would turn it into a huge
// length.
std::string Sep(int width) {
    return std::string(static_cast<std::size_t>(width), '\xC4');
}

// A memory sheet that records the bulk reads asked of it and can fail one of them.
class BlockSheet : public MemoryWorksheet {
  public:
    CellBlock ReadBlock(int c1, int c2, int r1, int r2) override {
        // Recorded before the failure check, so a block that throws still appears in the list.
        blocks.emplace_back(c1, c2, r1, r2);
        if (failBlockContaining > 0 && r1 <= failBlockContaining && failBlockContaining <= r2) {
            throw std::runtime_error("bulk read failed");
        }
        // The qualified name calls the general Worksheet version directly instead of dispatching
        // to this override again.
        return Worksheet::ReadBlock(c1, c2, r1, r2);
    }
    std::vector<std::tuple<int, int, int, int>> blocks;
    // Sheet row that makes a containing block fail; 0 turns this off, as sheet rows count from 1.
    int failBlockContaining = 0;
};

// Shared setup for the layout tests. A test fills lists_ and sheet_, then calls Write with a range
// given as first column, last column, startrow, finrow and tabstart. Rows before tabstart are laid
// out as header rows, the others as table rows.
class LayoutTest : public ::testing::Test {
  protected:
    LayoutTest() : converter_(CodePages{1251, 866}) {
        text_.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
        // text_ keeps a pointer to converter_, so converter_ is declared first and therefore
        // destroyed after it.
        text_.codePages = &converter_;
    }

    // Builds the tables from lists_ anew at every call, so a test may change the lists between two
    // calls. If the layout throws, the collected lines are lost; tests that check the lines before
    // a failure call WriteSheetRows with a vector of their own.
    std::vector<std::string> Write(Worksheet& sheet, const PrintRange& range) {
        std::vector<std::string> lines;
        WriteSheetRows(sheet, range, LoadLayoutTables(lists_), text_,
                       [&lines](const std::string& bytes) { lines.push_back(bytes); });
        return lines;
    }

    CodePageConverter converter_;
    TextContext text_;
    WorkingLists lists_;
    BlockSheet sheet_;
};

TEST_F(LayoutTest, TablesTakeTheListsInOrderWithTheTotalWidth) {
    // The lists stand in the order widths, separator rows, blank-line rows, decimal places,
    // repeated rows. A leading space is accepted, and "$10" is read as hexadecimal, giving 16.
    lists_ = {{"5", " 8", "-2"}, {"4", "4", "1"}, {"$10"}, {"0", "3"}, {}};
    const LayoutTables t = LoadLayoutTables(lists_);
    EXPECT_THAT(t.colWidths, ElementsAre(5, 8, -2));
    EXPECT_THAT(t.separatorRows, ElementsAre(4, 4, 1));
    EXPECT_THAT(t.blankRows, ElementsAre(16));
    EXPECT_THAT(t.decimalPlaces, ElementsAre(0, 3));
    // 5 + 8 - 2: a negative width lowers the total.
    EXPECT_EQ(t.totalWidth, 11);
    EXPECT_EQ(t.ColWidth(2), -2);
    // Column indexes count from 0 here, so 3 is one past the last width and gives 0. Decimal
    // places give -1 instead, because 0 is a valid entry.
    EXPECT_EQ(t.ColWidth(3), 0);
    EXPECT_EQ(t.DecimalPlaces(1), 3);
    EXPECT_EQ(t.DecimalPlaces(2), -1);
}

TEST_F(LayoutTest, ItemThatIsNoIntegerFailsNamingItsListAndPlace) {
    // Must stay in the same order as the pointers in target, since one index picks both the list
    // and the name expected in its message. The bad item comes second, and items are counted from
    // 1, hence the 2 in the text.
    const char* const names[] = {"Column width", "Separator", "Blank line", "Decimal places"};
    for (int list = 0; list < 4; ++list) {
        WorkingLists lists;
        std::vector<std::string>* target[] = {&lists.colsWidth, &lists.horLines, &lists.horSpaces,
                                              &lists.commas};
        *target[list] = {"3", "1,5"};
        try {
            LoadLayoutTables(lists);
            ADD_FAILURE() << "list " << list << " accepted 1,5";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(),
                      std::string(names[list]) + " 2: '1,5' is not a valid integer value");
        }
    }
}

TEST_F(LayoutTest, ListsLongerThanNinetyNineItemsAreServed) {
    for (int i = 1; i <= 150; ++i) {
        lists_.colsWidth.push_back("1");
        // Entry i asks for a separator before row i, so the cursor has to advance through all 150
        // entries.
        lists_.horLines.push_back(std::to_string(i));
    }
    const LayoutTables t = LoadLayoutTables(lists_);
    EXPECT_EQ(t.colWidths.size(), 150u);
    EXPECT_EQ(t.totalWidth, 150);
    // A separator line before each of the 150 rows, all 150 columns laid out.
    sheet_.Set(150, 150, Value::Integer(7));
    const auto lines = Write(sheet_, {1, 150, 1, 150, 1});
    // Two lines per row: index 298 is the separator of row 150 and index 299 is the row itself,
    // 149 empty columns of width 1 followed by the 7.
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines[298], Sep(150));
    EXPECT_EQ(lines[299], std::string(149, ' ') + "7");
}

struct CursorCase {
    const char* name;
    std::vector<std::string> horLines;
    int startrow;
    int finrow;
    std::vector<int> separatorsBefore;  // the rows that get a separator line, once per line
};

// The lists are walked by a cursor that moves on only when the current row equals its entry. With
// {"5", "3"} the cursor fires at row 5 and then waits for 3, which has already passed, so nothing
// later in the list can fire. An entry below startrow blocks the list in the same way from the
// beginning, while a repeated entry fires twice at its row.
class CursorTest : public LayoutTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorTest, SeparatorLinesFollowTheCursorRule) {
    const CursorCase& c = GetParam();
    lists_.colsWidth = {"3"};
    lists_.horLines = c.horLines;
    // Each row's only cell holds its row number, so the lines tell which row follows.
    for (int r = c.startrow; r <= c.finrow; ++r) {
        sheet_.Set(1, r, Value::Integer(r));
    }
    std::vector<std::string> expected;
    for (int r = c.startrow; r <= c.finrow; ++r) {
        // A row listed twice in separatorsBefore adds two lines, as the case with two entries of 4
        // needs.
        for (int before : c.separatorsBefore) {
            if (before == r) {
                expected.push_back(Sep(3));
            }
        }
        // Numbers are right-aligned in the column of width 3: two spaces before one digit, one
        // space before two digits. The formula holds for rows up to 99.
        expected.push_back(std::string(r < 10 ? 2 : 1, ' ') + std::to_string(r));
    }
    EXPECT_THAT(Write(sheet_, {1, 1, c.startrow, c.finrow, 1}), ElementsAreArray(expected));
    // Blank lines take the same rule from their own list.
    lists_.horSpaces = lists_.horLines;
    lists_.horLines.clear();
    // Reuses the expected lines with each separator turned into a blank line, which is a single
    // space whatever the column width. Row lines hold digits and cannot be mistaken for
    // separators.
    for (auto& line : expected) {
        if (line == Sep(3)) {
            line = " ";
        }
    }
    EXPECT_THAT(Write(sheet_, {1, 1, c.startrow, c.finrow, 1}), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CursorTest,
    ::testing::Values(CursorCase{"ascending", {"2", "5"}, 1, 6, {2, 5}},
                      CursorCase{"descending entry stops the list", {"5", "3"}, 1, 10, {5}},
                      CursorCase{"entry before startrow stops the list", {"1", "3"}, 2, 5, {}},
                      CursorCase{"same row twice", {"4", "4"}, 1, 5, {4, 4}},
                      CursorCase{"zero stops the list", {"0", "2"}, 1, 3, {}},
                      CursorCase{"entry after finrow", {"2", "9"}, 1, 4, {2}},
                      CursorCase{"past the last entry", {"3"}, 1, 6, {3}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            // GoogleTest accepts only letters, digits and underscores in parameter names. The cast
            // is needed because isalnum is undefined for negative char values.
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST_F(LayoutTest, HiddenRowKeepsItsSeparatorAndBlankLines) {
    lists_ = {{"2"}, {"2", "3"}, {"2"}, {}, {}};
    sheet_.Set(1, 1, Value::Text("a"));
    sheet_.Set(1, 2, Value::Text("hidden"));
    sheet_.Set(1, 3, Value::Text("c"));
    sheet_.Hide(2);
    // Row 2 contributes its separator and then its blank line, in that order, but no text. The
    // cursor has still moved on, so the separator of row 3 appears as well.
    EXPECT_THAT(Write(sheet_, {1, 1, 1, 3, 1}), ElementsAre(" a", Sep(2), " ", Sep(2), " c"));
}

TEST_F(LayoutTest, EmptyWidthListGivesEmptySeparatorsAndZeroWidthCells) {
    lists_.horLines = {"2"};
    sheet_.Set(1, 1, Value::Integer(12));
    sheet_.Set(2, 1, Value::Text("ab"));
    sheet_.Set(1, 2, Value::Double(1.5));
    const auto lines = Write(sheet_, {1, 3, 1, 2, 1});
    // With no widths nothing is padded and the texts simply follow one another; the separator of
    // row 2 is still a line, of length 0.
    EXPECT_THAT(lines, ElementsAre("12ab", "", "1,5"));
}

TEST_F(LayoutTest, SeparatorCoversEveryWidthBeyondTheRange) {
    for (int i = 1; i <= 20; ++i) {
        lists_.colsWidth.push_back(std::to_string(i));
    }
    lists_.horLines = {"1"};
    const auto lines = Write(sheet_, {1, 6, 1, 1, 1});
    ASSERT_EQ(lines.size(), 2u);
    // 1 + 2 + ... + 20 = 210: the separator takes the total of the whole width list, while the row
    // below it covers just the six printed columns.
    EXPECT_EQ(lines[0], Sep(210));
    EXPECT_EQ(lines[1], std::string(21, ' '));  // 1+2+...+6 spaces
}

TEST_F(LayoutTest, HeaderRowsRunTheTrimmedTextsTogether) {
    sheet_.Set(1, 1, Value::Text("Name"));
    sheet_.Set(3, 1, Value::Text("Qty"));
    sheet_.Set(1, 2, Value::Text("Name"));
    sheet_.Set(2, 2, Value::Text("Qty"));
    sheet_.Set(3, 2, Value::Text(" "));  // trimmed to nothing
    sheet_.Set(1, 3, Value::Text(" \t x\r\n"));
    sheet_.Set(2, 3, Value::Text("   "));  // trimmed to nothing: adds nothing, no TAB
    sheet_.Set(3, 3, Value::Error(7));     // no text form: a TAB
    sheet_.Set(1, 4, Value::Text("a"));
    sheet_.FailRead(2, 4);  // unreadable: a TAB
    sheet_.Set(3, 4, Value::Integer(5));
    lists_.colsWidth = {"4", "4", "4"};
    // tabstart is 5, so all four rows are header rows and the column widths play no part. The TAB
    // marks a cell without a readable text: column 2 of row 1 is empty and gives one, whereas the
    // blank text in column 3 of row 2 adds nothing.
    EXPECT_THAT(Write(sheet_, {1, 3, 1, 4, 5}), ElementsAre("Name\tQty", "NameQty", "x\t", "a\t5"));
}

TEST_F(LayoutTest, HeaderCellsReplaceControlCodesInsideTheirTexts) {
    sheet_.Set(1, 1,
               Value::Text("\x1B"
                           "a\nb\x07"));
    sheet_.Set(2, 1, Value::Text("\t"));    // one space, trimmed to nothing: no TAB
    sheet_.Set(4, 1, Value::Text("c\rd"));  // column 3 is empty: a TAB
    lists_.colsWidth = {"4", "4", "4", "4"};
    // Line breaks and tabs inside a text become spaces, other control codes such as 1B and 07
    // become question marks.
    EXPECT_THAT(Write(sheet_, {1, 4, 1, 1, 2}), ElementsAre("?a b?\tc d"));
}

TEST_F(LayoutTest, TableRowOfNineteenCharacters) {
    lists_.colsWidth = {"5", "8", "6"};
    lists_.commas = {"2", "2", "2"};
    sheet_.Set(1, 1, Value::Text("Tea"));
    sheet_.Set(2, 1, Value::Double(12.5));
    // 5 + 8 + 6 = 19 characters. Text is centred (" Tea "), the number is right-aligned ("
    // 12,5") and the empty cell is six spaces. Two decimal places are an upper limit: 12.5 gets no
    // trailing zero.
    EXPECT_THAT(Write(sheet_, {1, 3, 1, 1, 1}), ElementsAre(" Tea     12,5      "));
    // tabstart not above startrow: every row is a table row.
    EXPECT_THAT(Write(sheet_, {1, 3, 1, 1, -3}), ElementsAre(" Tea     12,5      "));
}

TEST_F(LayoutTest, PlacesWithoutAnEntryCountAsTwo) {
    lists_.colsWidth = {"6", "6", "6", "6", "6"};
    lists_.commas = {"0", "1"};
    for (int c = 1; c <= 5; ++c) {
        sheet_.Set(c, 1, Value::Double(1.26));
    }
    // 1.26 is rounded to 0, 1 and 2 places in the first three columns; columns 3 to 5 have no
    // entry and use two.
    EXPECT_THAT(Write(sheet_, {1, 5, 1, 1, 1}), ElementsAre("     1   1,3  1,26  1,26  1,26"));
}

TEST_F(LayoutTest, SpillRunsPastTheLastColumnAndResetsAtTheNextRow) {
    lists_.colsWidth = {"3", "4"};
    sheet_.Set(2, 1, Value::Text("abcdefgh"));
    sheet_.Set(1, 2, Value::Text("longer"));
    sheet_.Set(1, 3, Value::Text("x"));
    // In row 2 the six characters of "longer" fill their own 3 and take 3 of the next column's 4,
    // leaving one space. In row 1 the long text stands in the last column, so the line grows to 11
    // characters instead of being cut. Row 3 has its full 7 again, so no spill is carried over.
    EXPECT_THAT(Write(sheet_, {1, 2, 1, 3, 1}), ElementsAre("   abcdefgh", "longer ", " x     "));
}

TEST_F(LayoutTest, CyrillicIsWrittenInOemWhileSeparatorsStay196) {
    lists_.colsWidth = {"8"};
    lists_.horLines = {"1"};
    // Six letters are twelve bytes in UTF-8. Padding has to count characters: 8 - 6 leaves one
    // space on each side, where a count of bytes would leave none.
    sheet_.Set(1, 1, Value::Text("Привет"));
    // П р и в е т in code page 866.
    EXPECT_THAT(Write(sheet_, {1, 1, 1, 1, 1}), ElementsAre(Sep(8), " \x8F\xE0\xA8\xA2\xA5\xE2 "));
    // A header row as well.
    EXPECT_THAT(Write(sheet_, {1, 1, 1, 1, 2}), ElementsAre(Sep(8), "\x8F\xE0\xA8\xA2\xA5\xE2"));
}

TEST_F(LayoutTest, FinrowBelowStartrowWritesNothingAndReadsNothing) {
    lists_ = {{"3"}, {"5"}, {"5"}, {}, {}};
    // Row 5 is in both lists, yet an empty range produces neither its separator nor its blank
    // line.
    EXPECT_TRUE(Write(sheet_, {1, 3, 5, 4, 1}).empty());
    EXPECT_TRUE(sheet_.blocks.empty());
    EXPECT_EQ(sheet_.rangeLookups(), 0);
}

TEST_F(LayoutTest, LastColBelowFirstColGivesEmptyLines) {
    lists_ = {{"3"}, {"2"}, {}, {}, {}};
    sheet_.Set(1, 1, Value::Text("x"));
    sheet_.Hide(3);
    // A range without columns still gives an empty line for each visible row. Row 2 has its
    // separator before it, and hidden row 3 adds nothing.
    EXPECT_THAT(Write(sheet_, {3, 2, 1, 3, 1}), ElementsAre("", Sep(3), ""));
}

TEST_F(LayoutTest, RowBelowOneIsLookedUpAndTheSheetsErrorEndsTheWrite) {
    lists_ = {{"2"}, {"0", "0"}, {}, {}, {}};
    std::vector<std::string> lines;
    EXPECT_THROW(WriteSheetRows(sheet_, {1, 1, 0, 3, 1}, LoadLayoutTables(lists_), text_,
                                [&lines](const std::string& b) { lines.push_back(b); }),
                 std::runtime_error);
    // Row 0 matches both entries of 0, so two separators are already written when looking up the
    // row fails.
    EXPECT_THAT(lines, ElementsAre(Sep(2), Sep(2)));
}

TEST_F(LayoutTest, ColumnBeyondTheSheetFailsWhereACellByCellPrintFails) {
    lists_ = {{"2"}, {"2"}, {}, {}, {}};
    sheet_.Hide(1);
    const int last = MemoryWorksheet::kMaxColumns + 1;
    std::vector<std::string> bulk;
    std::vector<std::string> single;
    std::string bulkError;
    std::string singleError;
    try {
        WriteSheetRows(sheet_, {1, last, 1, 5, 1}, LoadLayoutTables(lists_), text_,
                       [&bulk](const std::string& b) { bulk.push_back(b); });
    } catch (const std::runtime_error& e) {
        bulkError = e.what();
    }
    // The wrapper reads the same sheet one cell at a time, so any difference in lines or error
    // text comes from the way of reading.
    CellByCellSheet cellByCell(sheet_);
    try {
        WriteSheetRows(cellByCell, {1, last, 1, 5, 1}, LoadLayoutTables(lists_), text_,
                       [&single](const std::string& b) { single.push_back(b); });
    } catch (const std::runtime_error& e) {
        singleError = e.what();
    }
    EXPECT_FALSE(singleError.empty());
    EXPECT_EQ(bulkError, singleError);
    EXPECT_EQ(bulk, single);
    EXPECT_THAT(single, IsEmpty());  // refused before any row is read
}

// Ranges that the sheet cannot hold fail at their first missing cell, after the lines before
// it, with a handful of lookups and without allocating for the cells that do not exist.
// Ranges past the sheet's last column or row are refused before any row is read, naming the
// value to change and the sheet's bound.
struct BeyondCase {
    const char* name;
    int firstCol;
    int lastCol;
    int startrow;
    int finrow;
    const char* error;
    // Zero in the present cases, as the range is checked before the first line.
    int lines;  // written before the failure
};

class BeyondTheSheet : public LayoutTest, public ::testing::WithParamInterface<BeyondCase> {};

TEST_P(BeyondTheSheet, AreRefusedBeforeAnyRowIsRead) {
    const BeyondCase& c = GetParam();
    lists_ = {{"2"}, {}, {}, {}, {}};
    std::vector<std::string> lines;
    std::string error;
    try {
        WriteSheetRows(sheet_, {c.firstCol, c.lastCol, c.startrow, c.finrow, 1},
                       LoadLayoutTables(lists_), text_,
                       [&lines](const std::string& b) { lines.push_back(b); });
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(static_cast<int>(lines.size()), c.lines);
    // A lookup count of zero shows that the check compares the numbers alone and does not probe
    // the sheet for a missing cell.
    EXPECT_EQ(sheet_.rangeLookups(), 0);
}

constexpr int kMaxRows = MemoryWorksheet::kMaxRows;
// Messages name columns by letters, counted in base 26 with A as 1: 2100 = 3*676 + 2*26 + 20 gives
// CBT, and 1024 gives AMJ. The last case ends at the largest 32-bit int, where a row counter
// stepping past finrow would overflow.
INSTANTIATE_TEST_SUITE_P(
    Ranges, BeyondTheSheet,
    ::testing::Values(
        // fincol "ZZZZZZ": hundreds of millions of columns
        BeyondCase{"FarColumn", 1, 321272406, 1, 3,
                   "The last column ZZZZZZ lies past the last column of the sheet, AMJ: set the "
                   "last column to AMJ or one before it",
                   0},
        BeyondCase{"NearColumn", 2, MemoryWorksheet::kMaxColumns + 1, 1, 3,
                   "The last column AMK lies past the last column of the sheet, AMJ: set the "
                   "last column to AMJ or one before it",
                   0},
        BeyondCase{"OnlyColumnsBeyond", 2000, 2100, 1, 3,
                   "The last column CBT lies past the last column of the sheet, AMJ: set the "
                   "last column to AMJ or one before it",
                   0},
        BeyondCase{"RowsBeyond", 1, 2, kMaxRows - 1, 2147483647,
                   "The last row 2147483647 lies past the last row of the sheet, 1048576: set the "
                   "last row to 1048576 or one before it",
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// Hidden rows print no cells, but the column check comes before the rows are asked whether they
// are hidden, so the range is refused all the same.
TEST_F(LayoutTest, HiddenRowsBeyondTheLastColumnAreRefusedToo) {
    lists_ = {{"2"}, {}, {}, {}, {}};
    sheet_.Hide(1);
    sheet_.Hide(2);
    EXPECT_THROW(Write(sheet_, {1, 321272406, 1, 2, 1}), std::runtime_error);
    EXPECT_EQ(sheet_.rangeLookups(), 0);
}

TEST_F(LayoutTest, WidthsBeyondAPrinterLineAreRefusedNamingTheItem) {
    // The limit applies to the sum of the positive widths; negative ones do not make room. 600000,
    // -600000, 500000 add up to only 500000 but count as 1100000 and fail at item 3. A sum of
    // exactly 1000000 is accepted. The two large negative widths would together fall below the
    // range of a 32-bit int, and the list must still load.
    const struct {
        std::vector<std::string> widths;
        const char* error;  // empty: accepted
    } cases[] = {
        {{"10", "2147483647"},
         "Column width 2 ('2147483647') brings the column widths to more than 1000000 "
         "characters"},
        {{"600000", "-600000", "500000"},
         "Column width 3 ('500000') brings the column widths to more than 1000000 characters"},
        {{"999990", "10"}, ""},
        {{"-2147483647", "-2147483647", "5"}, ""},
    };
    for (const auto& c : cases) {
        WorkingLists lists{c.widths, {}, {}, {}, {}};
        std::string error;
        try {
            LoadLayoutTables(lists);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.widths.front();
    }
}

TEST_F(LayoutTest, ARowLineBeyondAPrinterLineFailsNamingTheRow) {
    lists_ = {{"1"}, {}, {}, {}, {}};
    // The width list totals 1, so loading it raises no error; it is the spilled texts that reach
    // 1200000 characters. Row 1 is empty and has been written by then, hence one line.
    const std::string wide(400000, 'x');
    for (int c = 1; c <= 3; ++c) {
        sheet_.Set(c, 2, Value::Text(wide));
    }
    std::vector<std::string> lines;
    try {
        WriteSheetRows(sheet_, {1, 3, 1, 2, 1}, LoadLayoutTables(lists_), text_,
                       [&lines](const std::string& b) { lines.push_back(b); });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The line of row 2 is longer than 1000000 characters");
    }
    EXPECT_EQ(lines.size(), 1u);
}

// A sheet with every kind of row: header, hidden, spill, unreadable cells, separators.
void FillMixed(MemoryWorksheet& sheet, int rows) {
    for (int r = 1; r <= rows; ++r) {
        sheet.Set(1, r, Value::Text(r % 7 == 0 ? "a text wider than its column" : "Имя"));
        sheet.Set(2, r, Value::Double(r * 1.25));
        if (r % 3 != 0) {
            sheet.Set(3, r, Value::Integer(r));
        }
        if (r % 11 == 0) {
            sheet.Hide(r);
        }
        if (r % 13 == 0) {
            sheet.FailRead(2, r);
        }
    }
}

TEST_F(LayoutTest, BlocksGiveTheLinesOfTheCellByCellReads) {
    // The entries sit on both sides of the block boundary between rows 5000 and 5001, and row 11
    // is hidden, so its separator is written without a row line.
    lists_ = {{"6", "9", "5"}, {"3", "11", "5001", "7500"}, {"4999", "5000"}, {"1"}, {}};
    FillMixed(sheet_, 12000);
    const auto bulk = Write(sheet_, {1, 3, 1, 12000, 3});
    CellByCellSheet cellByCell(sheet_);
    const auto single = Write(cellByCell, {1, 3, 1, 12000, 3});
    // 12000 rows less 1090 hidden ones, plus four separators and two blank lines: 10916.
    EXPECT_EQ(bulk.size(), 12000u - 12000u / 11 + 6);
    EXPECT_EQ(bulk, single);
    // Narrow rows are asked for 5000 at a time: a fixed number of reads per block.
    EXPECT_THAT(sheet_.blocks,
                ElementsAre(std::make_tuple(1, 3, 1, 5000), std::make_tuple(1, 3, 5001, 10000),
                            std::make_tuple(1, 3, 10001, 12000)));
}

TEST_F(LayoutTest, FailedBulkReadIsReadAgainCellByCell) {
    lists_ = {{"6", "9", "5"}, {}, {}, {}, {}};
    FillMixed(sheet_, 1500);
    // Taken while no block fails, as the reference. The 1500 rows fit in one block, so the second
    // print loses its whole bulk read and must neither drop nor repeat a line.
    const auto expected = Write(sheet_, {1, 3, 1, 1500, 3});
    sheet_.failBlockContaining = 1200;
    EXPECT_EQ(Write(sheet_, {1, 3, 1, 1500, 3}), expected);
}

// Past the first block the blocks are read ahead, while the one before is laid out: a read
// ahead that fails is read again cell by cell when the print reaches it, after the same lines.
TEST_F(LayoutTest, FailedReadAheadIsReadAgainCellByCell) {
    lists_ = {{"6", "9", "5"}, {"5001", "11999"}, {"10000"}, {}, {}};
    FillMixed(sheet_, 12000);
    // The rows that fail below are chosen for blocks of 5000: the first row and an inner row of
    // the second block, then the first and last rows of the third.
    ASSERT_EQ(BlockRows(3), 5000);
    const auto expected = Write(sheet_, {1, 3, 1, 12000, 3});
    // Each block read once, the ones read ahead included.
    EXPECT_THAT(sheet_.blocks,
                ElementsAre(std::make_tuple(1, 3, 1, 5000), std::make_tuple(1, 3, 5001, 10000),
                            std::make_tuple(1, 3, 10001, 12000)));
    for (int row : {5001, 7000, 10001, 12000}) {
        SCOPED_TRACE(row);
        sheet_.failBlockContaining = row;
        EXPECT_EQ(Write(sheet_, {1, 3, 1, 12000, 3}), expected);
    }
}

TEST_F(LayoutTest, RepeatedRowsWhoseBulkReadFailsAreReadCellByCell) {
    // The repeated rows are given out of sheet order on purpose of the check below: the list
    // order, 1200 before 2, is the order printed.
    lists_ = {{"6", "9", "5"}, {}, {}, {}, {"1200", "2"}};
    FillMixed(sheet_, 1500);
    LayoutTables tables = LoadLayoutTables(lists_);
    // Set on the loaded tables because the working lists carry no page length.
    tables.pageLength = 40;
    const auto write = [&] {
        std::vector<std::string> lines;
        WriteSheetRows(sheet_, {1, 3, 1, 1500, 3}, tables, text_,
                       [&lines](const std::string& bytes) { lines.push_back(bytes); });
        return lines;
    };
    const auto expected = write();
    ASSERT_GT(expected.size(), 40u);
    // Every page after the first: row 1200, then row 2, then the next rows.
    EXPECT_EQ(expected[40], '\f' + Write(sheet_, {1, 3, 1200, 1200, 3}).at(0));
    EXPECT_EQ(expected[41], expected[1]);
    sheet_.failBlockContaining = 1200;
    EXPECT_EQ(write(), expected);
}

// A repeated row past the sheet's last row is refused before any row is read, saying where
// it is set.
TEST_F(LayoutTest, RepeatedRowBeyondTheSheetIsRefusedBeforeAnyRowIsRead) {
    // The first entry is valid, so the check has to go on to the second to find the row that is
    // too large.
    lists_ = {{"2"}, {}, {}, {}, {"1", std::to_string(MemoryWorksheet::kMaxRows + 1)}};
    LayoutTables tables = LoadLayoutTables(lists_);
    tables.pageLength = 10;
    std::string error;
    try {
        WriteSheetRows(sheet_, {1, 3, 1, 3, 1}, tables, text_, [](const std::string&) {});
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error,
              "The repeated row 1048577 lies past the last row of the sheet, 1048576: "
              "remove it on the page \"Page\" of the settings");
    EXPECT_EQ(sheet_.rangeLookups(), 0);
}

// A block holds about 50000 cells: 20 columns give 2500 rows, 500 columns give 100. The result is
// capped at 5000 rows and never falls below 1, as 50000 / 1000000 would round to 0 and the print
// could not advance. Zero columns give the cap without a division by zero.
TEST_F(LayoutTest, WideRangesAreReadInSmallerBlocks) {
    EXPECT_EQ(BlockRows(0), 5000);
    EXPECT_EQ(BlockRows(10), 5000);
    EXPECT_EQ(BlockRows(20), 2500);
    EXPECT_EQ(BlockRows(500), 100);
    EXPECT_EQ(BlockRows(1000000), 1);
}

TEST_F(LayoutTest, RowsLaidOutCountsEverySheetRow) {
    sheet_.Hide(2);
    std::vector<int> counts;
    WriteSheetRows(
        sheet_, {1, 1, 4, 7, 1}, LoadLayoutTables(lists_), text_, [](const std::string&) {},
        [&counts](int rows) { counts.push_back(rows); });
    // The count is cumulative and starts at 1 for the first row of the range, here sheet row 4; it
    // is not the sheet's row number.
    EXPECT_THAT(counts, ElementsAre(1, 2, 3, 4));
}

}  // namespace
}  // namespace rivarad
