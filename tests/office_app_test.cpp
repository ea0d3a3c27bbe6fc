// The office layer against a real headless LibreOffice: value kinds, hidden rows, the active
// sheet, workbook counts, errors and the bulk read, on fixtures saved as .xls, .xlsx and .ods.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "cell_address.h"
#include "office_app.h"
#include "office_uno.h"
#include "private_office.h"

namespace rivarad {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Value.
// It prints every field whatever the kind, so a failed comparison also shows a difference in a
// field that the kind does not use.
void PrintTo(const Value& value, std::ostream* out) {
    *out << "{kind " << static_cast<int>(value.kind) << ", integer " << value.integer << ", number "
         << value.number << ", logical " << value.logical << ", text \"" << value.text << "\"}";
}
}  // namespace rivarad

namespace rivarad::testing {
namespace {

// The cells of the mixed fixture and what the layer must read from them.
const std::vector<std::pair<FixtureCell, Value>>& MixedCells() {
    // Built once and shared: MixedBook writes the first of each pair, ReadsEveryKind expects the
    // second. Currency values count ten-thousandths, rounded: 12.3456 gives 123456, and -1.23456,
    // which is -12345.6 of them, gives -12346. A13 is left out on purpose of the reads that expect
    // an empty cell there. A14 shows that a formula on a date is read as a date too.
    static const std::vector<std::pair<FixtureCell, Value>> cells = {
        {FixtureCell::Number("A1", 1.5), Value::Double(1.5)},
        {FixtureCell::Text("A2", "Привет, мир"), Value::Text("Привет, мир")},
        {FixtureCell::Date("A3", 37330), Value::Date(37330)},
        {FixtureCell::DateTime("A4", 37330.5), Value::Date(37330.5)},
        {FixtureCell::Time("A5", 0.75), Value::Date(0.75)},
        {FixtureCell::Logical("A6", true), Value::Logical(true)},
        {FixtureCell::Logical("A7", false), Value::Logical(false)},
        {FixtureCell::Currency("A8", 12.3456), Value::Currency(123456)},
        {FixtureCell::Currency("A9", -1.23456), Value::Currency(-12346)},
        {FixtureCell::Formula("A10", "=1/0"), Value::Error(2007)},
        {FixtureCell::Formula("A11", "=A1*2"), Value::Double(3)},
        {FixtureCell::Formula("A12", "=\"Текст\"&\"!\""), Value::Text("Текст!")},
        {FixtureCell::Formula("A14", "=A3+1"), Value::Date(37331)},
        {FixtureCell::Formula("A15", "=TRUE()"), Value::Logical(true)},
        {FixtureCell::Text("A16", "123"), Value::Text("123")},
        {FixtureCell::Number("A17", -0.1), Value::Double(-0.1)},
        {FixtureCell::Formula("A18", "=\"\""), Value::Text("")},
        {FixtureCell::Text("A19", "hidden row"), Value::Text("hidden row")},
        {FixtureCell::Formula("A20", "=SQRT(-1)"), Value::Error(2036)},
        {FixtureCell::Formula("A21", "=NA()"), Value::Error(2042)},
        {FixtureCell::Number("C3", 1e15), Value::Double(1e15)},
        {FixtureCell::Text("D2", "ünïcödé ✓"), Value::Text("ünïcödé ✓")},
    };
    return cells;
}

// The row of A19 in MixedCells. The bulk read test also relies on the number itself, expecting the
// flags 0, 1, 0 for rows 18 to 20, so the row cannot be moved here alone.
constexpr int kHiddenRow = 19;

// Errors of every group down column A, many of each; beside them texts that look like errors
// and numbers. Row 7 is hidden.
const char* const kErrorFormulas[] = {"=1/0",     "=NA()",    "=SQRT(-1)",
                                      "=\"a\"+1", "=ASIN(2)", "=NOSUCHNAME()"};

FixtureSheet ErrorSheet() {
    FixtureSheet sheet{"Errors", {}, {7}};
    for (int row = 1; row <= 40; ++row) {
        const std::string r = std::to_string(row);
        // The remainder picks the formula, so row 1 gets "=NA()", row 2 "=SQRT(-1)", row 3 the
        // text plus a number, and row 6 wraps round to "=1/0". The expected codes in the bulk read
        // test follow from this order.
        sheet.cells.push_back(FixtureCell::Formula("A" + r, kErrorFormulas[row % 6]));
        // Texts that spell an error, "#DIV/0!" in odd rows and "#N/A" in even ones. They must come
        // back as texts, so a reader that judges a cell by what it shows alone fails here.
        sheet.cells.push_back(FixtureCell::Text("B" + r, row % 2 ? "#DIV/0!" : "#N/A"));
        sheet.cells.push_back(FixtureCell::Number("C" + r, row));
        if (row % 3 == 0) {
            // Rows 3, 6 and so on to 39: 13 errors, none of them in the hidden row 7. The other
            // rows of column D stay without a cell.
            sheet.cells.push_back(FixtureCell::Formula("D" + r, "=1/0"));
        }
    }
    return sheet;
}

// A new book opens on its first sheet, so "First" stands in front and tests that want another
// sheet must activate it. "Data" hides row 19, which has a value, and row 25, which lies below its
// last cell.
WorkbookFixture MixedBook() {
    WorkbookFixture book;
    book.sheets = {FixtureSheet{"First", {FixtureCell::Text("A1", "first sheet")}, {}},
                   FixtureSheet{"Data", {}, {kHiddenRow, 25}}};
    for (const auto& [cell, value] : MixedCells()) {
        // Index 1 is "Data"; a sheet put in before it would receive these cells instead.
        book.sheets[1].cells.push_back(cell);
    }
    book.sheets.push_back(MixedSheet(60, 12));
    book.sheets.push_back(ErrorSheet());
    return book;
}

// The fixture files are saved once for the suite, while each test opens its own app and workbook
// on the file of its format. The parameter is the extension with its dot, and is appended to the
// file name as it is.
class OfficeBook : public ::testing::TestWithParam<std::string> {
  protected:
    static void SetUpTestSuite() {
        // No test parameter is available while the suite is set up, so the files of all three
        // formats are written here in one go.
        dir_ = new TempDir();
        for (const char* extension : {".xls", ".xlsx", ".ods"}) {
            SaveWorkbook(PrivateOffice::Shared(), MixedBook(),
                         *dir_ / ("mixed" + std::string(extension)));
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        // Cleared so that the pointer does not dangle between runs when the tests are repeated in
        // one process.
        dir_ = nullptr;
    }

    void SetUp() override {
        app_ = CreateOfficeApp(PrivateOffice::Shared().Options());
        book_ = app_->AddWorkbook((*dir_ / ("mixed" + GetParam())).string());
        // The book opens on "First", so "Data" has to be activated before ActiveSheet is asked. A
        // failed assertion here also keeps the test body from running with a null sheet_.
        ASSERT_EQ(ActivateSheet(PrivateOffice::Shared().Options(), "Data"), 1);
        sheet_ = book_->ActiveSheet();
    }
    void TearDown() override {
        // Released from the inside out: the sheet, then its workbook, then the app. A test may
        // close and reset book_ itself, hence the check.
        sheet_.reset();
        if (book_) {
            book_->Close();
        }
        app_->Release();
    }

    static TempDir* dir_;
    // Members are destroyed in reverse order, so the sheet goes before its workbook and the
    // workbook before the app.
    std::unique_ptr<SpreadsheetApp> app_;
    std::unique_ptr<Workbook> book_;
    std::unique_ptr<Worksheet> sheet_;
};

TempDir* OfficeBook::dir_ = nullptr;

// The office saves a logical into an .xls file in a form that it reads back as a plain number
// (files that Excel writes keep their logicals).
Value ExpectedIn(const std::string& extension, const Value& expected) {
    // In .xls the cells A6, A7 and A15 are therefore expected as the numbers 1, 0 and 1; the other
    // formats keep the logical kind.
    if (extension == ".xls" && expected.kind == ValueKind::Logical) {
        return Value::Double(expected.logical ? 1.0 : 0.0);
    }
    return expected;
}

TEST_P(OfficeBook, ReadsEveryKind) {
    for (const auto& [cell, inFile] : MixedCells()) {
        SCOPED_TRACE(cell.address);
        const Value expected = ExpectedIn(GetParam(), inFile);
        const Value value = sheet_->GetRange(cell.address)->GetValue();
        EXPECT_EQ(value.kind, expected.kind);
        // Numbers and dates get a tolerance of 1e-9, scaled by the value once it is above 1: about
        // 0.00004 for 37330.5. Other kinds, currency included, must match exactly.
        if (expected.kind == ValueKind::Double || expected.kind == ValueKind::Date) {
            EXPECT_NEAR(value.number, expected.number,
                        1e-9 * std::max(1.0, std::fabs(expected.number)));
        } else {
            EXPECT_EQ(value, expected);
        }
    }
    // A cell that was never filled is Empty, unlike A18, whose formula yields an empty text. A13
    // is a gap among filled cells, Z999 lies far outside them.
    EXPECT_EQ(sheet_->GetRange("A13")->GetValue(), Value::Empty());
    EXPECT_EQ(sheet_->GetRange("Z999")->GetValue(), Value::Empty());
}

TEST_P(OfficeBook, HiddenRowHasNoHeight) {
    // Column A has a text in the hidden row and column C has no cell there; the height must be
    // zero for both, as it belongs to the row.
    EXPECT_EQ(sheet_->GetRange(CellAddress(1, kHiddenRow))->Height(), 0.0);
    EXPECT_EQ(sheet_->GetRange(CellAddress(3, kHiddenRow))->Height(), 0.0);
    const double height = sheet_->GetRange("A1")->Height();
    // A range rather than one number: the test needs an ordinary height for a visible row, not an
    // exact one.
    EXPECT_GT(height, 5.0);
    EXPECT_LT(height, 30.0);
    // A hidden row still gives its values to whoever asks.
    EXPECT_EQ(sheet_->GetRange("A19")->GetValue(), Value::Text("hidden row"));
}

TEST_P(OfficeBook, ActiveSheetFollowsTheView) {
    EXPECT_EQ(sheet_->GetRange("A1")->GetValue(), Value::Double(1.5));
    const auto& options = PrivateOffice::Shared().Options();
    // Each sheet has a different A1, so the value tells which sheet was read. ActiveSheet is asked
    // again after each switch.
    for (const auto& [name, a1] :
         std::vector<std::pair<std::string, Value>>{{"First", Value::Text("first sheet")},
                                                    {"Mixed", Value::Double(2.25)},
                                                    {"Data", Value::Double(1.5)}}) {
        ASSERT_EQ(ActivateSheet(options, name), 1);
        EXPECT_EQ(book_->ActiveSheet()->GetRange("A1")->GetValue(), a1) << name;
    }
}

TEST_P(OfficeBook, BulkReadEqualsCellByCell) {
    auto check = [](Worksheet& sheet, int lastColumn, int lastRow) {
        const CellBlock bulk = sheet.ReadBlock(1, lastColumn, 1, lastRow);
        // The qualified name bypasses the override and runs the base class's own ReadBlock, which
        // serves as the reference for the bulk one.
        const CellBlock single = sheet.Worksheet::ReadBlock(1, lastColumn, 1, lastRow);
        // Without equal sizes the loop below could index past the end of the shorter block. The
        // lambda returns a value, so a fatal assertion cannot be used in it.
        if (bulk.values.size() != single.values.size()) {
            ADD_FAILURE() << "sizes differ";
            return bulk;
        }
        EXPECT_EQ(bulk.hidden, single.hidden);
        for (int row = 1; row <= lastRow; ++row) {
            for (int column = 1; column <= lastColumn; ++column) {
                EXPECT_EQ(bulk.At(column, row), single.At(column, row)) << CellAddress(column, row);
            }
        }
        return bulk;
    };
    // One column and five rows more than the cells fill, so that empty edges and the hidden empty
    // row 25 are compared as well.
    const CellBlock data = check(*sheet_, 5, 26);
    EXPECT_TRUE(data.Hidden(kHiddenRow));
    EXPECT_TRUE(data.Hidden(25));
    EXPECT_FALSE(data.Hidden(1));
    // In a block a hidden row has no values, although GetRange on A19 does give its text.
    EXPECT_EQ(data.At(1, kHiddenRow), Value::Empty());
    EXPECT_EQ(data.At(1, 10), Value::Error(2007));
    // A block in the middle of a sheet and one of no columns.
    const CellBlock middle = sheet_->ReadBlock(3, 4, 2, 3);
    // At takes the sheet's column and row, not offsets in the block: this block starts at C2, and
    // (3, 3) is still C3.
    EXPECT_EQ(middle.At(3, 3), Value::Double(1e15));
    EXPECT_EQ(middle.At(4, 2), Value::Text("ünïcödé ✓"));
    // A last column below the first means no columns. The hidden flags of the rows must be read
    // all the same.
    const CellBlock rowsOnly = sheet_->ReadBlock(1, 0, 18, 20);
    EXPECT_TRUE(rowsOnly.values.empty());
    EXPECT_EQ(rowsOnly.hidden, (std::vector<char>{0, 1, 0}));
    book_->Close();
    // With book_ empty, TearDown has nothing to close twice should the saving or loading below
    // throw.
    book_.reset();

    // The larger mixed sheet, made active in a copy of the fixture saved for this.
    WorkbookFixture mixed;
    mixed.sheets = {MixedSheet(60, 12)};
    TempDir dir;
    SaveWorkbook(PrivateOffice::Shared(), mixed, dir / ("big" + GetParam()));
    book_ = app_->AddWorkbook((dir / ("big" + GetParam())).string());
    auto big = book_->ActiveSheet();
    const CellBlock block = check(*big, 12, 60);
    EXPECT_TRUE(block.Hidden(10));
    EXPECT_TRUE(block.Hidden(60));
    book_->Close();
    book_.reset();

    // Many errors in one block, read a few at a time as the texts they show.
    book_ = app_->AddWorkbook((*dir_ / ("mixed" + GetParam())).string());
    ASSERT_EQ(ActivateSheet(PrivateOffice::Shared().Options(), "Errors"), 1);
    auto errors = book_->ActiveSheet();
    const CellBlock shown = check(*errors, 4, 40);
    // The codes follow from the row's remainder by 6: row 6 is a division by zero, row 1 "=NA()",
    // row 2 the root of -1, row 3 text plus a number. Row 7 would be "=NA()" again but is hidden.
    EXPECT_EQ(shown.At(1, 6), Value::Error(2007));
    EXPECT_EQ(shown.At(1, 1), Value::Error(2042));
    EXPECT_EQ(shown.At(1, 2), Value::Error(2036));
    EXPECT_EQ(shown.At(1, 3), Value::Error(2015));
    EXPECT_EQ(shown.At(1, 7), Value::Empty());  // hidden
    EXPECT_EQ(shown.At(2, 1), Value::Text("#DIV/0!"));
    EXPECT_EQ(shown.At(4, 3), Value::Error(2007));
    EXPECT_EQ(shown.At(4, 4), Value::Empty());
    // A print shows every error alike: its read leaves the codes out, and nothing else.
    const CellBlock toPrint = errors->ReadBlockToPrint(1, 4, 1, 40);
    EXPECT_EQ(toPrint.hidden, shown.hidden);
    ASSERT_EQ(toPrint.values.size(), shown.values.size());
    int errorCells = 0;
    for (std::size_t i = 0; i < shown.values.size(); ++i) {
        const bool error = shown.values[i].kind == ValueKind::Error;
        errorCells += error ? 1 : 0;
        // Each error is reduced to code 0 whatever it was; texts such as "#N/A" in column B must
        // pass unchanged.
        EXPECT_EQ(toPrint.values[i], error ? Value::Error(0) : shown.values[i]) << i;
    }
    // Column A has 40 errors less the one in hidden row 7, column D has 13. The count shows that
    // the loop above did meet errors.
    EXPECT_EQ(errorCells, 39 + 13);
    // Read into a block that held another sheet's cells, whose buffers the read reuses: no
    // value, text or hidden row of before is left.
    CellBlock reused = block;
    // The old block is larger, 60 rows by 12 columns against 40 by 4, and hides row 10, which is
    // visible here. The read must therefore shrink the buffers and clear old flags as well as set
    // the one of row 7.
    errors->ReadBlockToPrintInto(reused, 1, 4, 1, 40);
    EXPECT_EQ(reused.firstColumn, toPrint.firstColumn);
    EXPECT_EQ(reused.columnCount, toPrint.columnCount);
    EXPECT_EQ(reused.firstRow, toPrint.firstRow);
    EXPECT_EQ(reused.rowCount, toPrint.rowCount);
    EXPECT_EQ(reused.hidden, toPrint.hidden);
    EXPECT_EQ(reused.values, toPrint.values);
}

TEST_P(OfficeBook, AddressBeyondTheSheetFails) {
    // A row too far down, a column just past XFD, a malformed address and an empty one. GetRange
    // and GetValue are both inside the try, so either of them may be the one that throws.
    for (const char* address : {"A99999999", "XFE1", "1A", ""}) {
        SCOPED_TRACE(address);
        try {
            sheet_->GetRange(address)->GetValue();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_FALSE(message.empty());
            EXPECT_NE(message.back(), '.');
            EXPECT_NE(message.back(), ' ');
        }
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the dot is cut off:
// ".xls" becomes "xls".
INSTANTIATE_TEST_SUITE_P(Formats, OfficeBook, ::testing::Values(".xls", ".xlsx", ".ods"),
                         [](const auto& info) { return info.param.substr(1); });

// For tests that need only the app: they open and close their own workbooks, and the office
// process behind them is shared.
class OfficeApp : public ::testing::Test {
  protected:
    void SetUp() override { app_ = CreateOfficeApp(PrivateOffice::Shared().Options()); }
    void TearDown() override { app_->Release(); }

    std::unique_ptr<SpreadsheetApp> app_;
};

TEST_F(OfficeApp, CountsAndClosesWorkbooks) {
    TempDir dir;
    SaveWorkbook(PrivateOffice::Shared(), MixedBook(), dir / "book.ods");
    // The office is shared, so counts are compared with what was open before and not with zero.
    const int before = app_->WorkbookCount();
    auto first = app_->AddWorkbook((dir / "book.ods").string());
    EXPECT_EQ(app_->WorkbookCount(), before + 1);
    // The same file opened again must give a second workbook of its own, not the first one once
    // more.
    auto second = app_->AddWorkbook((dir / "book.ods").string());
    EXPECT_EQ(app_->WorkbookCount(), before + 2);
    EXPECT_EQ(first->ActiveSheet()->GetRange("A1")->GetValue(), Value::Text("first sheet"));
    // The copies a print loads are never the active workbook, whoever looks for it.
    if (before == 0) {
        EXPECT_EQ(app_->ActiveWorkbook(), nullptr);
    }
    second->Close();
    first->Close();
    EXPECT_EQ(app_->WorkbookCount(), before);
    if (before == 0) {
        EXPECT_EQ(app_->ActiveWorkbook(), nullptr);
    }
    // The template itself was not changed by any of this.
    EXPECT_TRUE(std::filesystem::exists(dir / "book.ods"));
}

TEST_F(OfficeApp, UnreadableFileNamesTheFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.xls");
    // A missing file, a folder with a workbook's extension and a name outside ASCII, whose bytes
    // must reach the message unchanged.
    for (const auto& path : {dir / "missing.xls", dir / "folder.xls", dir / "нет файла.xlsx"}) {
        SCOPED_TRACE(path.string());
        const int before = app_->WorkbookCount();
        try {
            app_->AddWorkbook(path.string());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.back(), '.');
        }
        // A failed load must leave no workbook behind in the office.
        EXPECT_EQ(app_->WorkbookCount(), before);
    }
}

// Calc has no chart sheets or other sheets that are not worksheets, so the failure
// "Interface not supported" of such an active sheet cannot be provoked through a file here.

TEST_F(OfficeApp, HeadlessKeepsWindowSettings) {
    ASSERT_TRUE(app_->Headless());
    // Both values are set and one comes back after the other, so an answer that is fixed or sticks
    // to the first setting fails.
    for (bool visible : {true, false, true}) {
        app_->SetVisible(visible);
        EXPECT_EQ(app_->Visible(), visible);
    }
    for (ShowState state : {ShowState::Minimized, ShowState::Normal, ShowState::Minimized}) {
        app_->SetWindowState(state);
        EXPECT_EQ(app_->WindowState(), state);
    }
}

TEST_F(OfficeApp, ScreenUpdatingLocksAndUnlocks) {
    TempDir dir;
    SaveWorkbook(PrivateOffice::Shared(), MixedBook(), dir / "book.xlsx");
    auto book = app_->AddWorkbook((dir / "book.xlsx").string());
    app_->SetScreenUpdating(true);
    // The calls are deliberately unpaired: updating is switched on before it was ever off, and off
    // twice before it is on again. In between, a read under the lock must still give the computed
    // A11, 1.5 * 2 = 3.
    app_->SetScreenUpdating(false);
    ActivateSheet(PrivateOffice::Shared().Options(), "Data");
    EXPECT_EQ(book->ActiveSheet()->GetRange("A11")->GetValue(), Value::Double(3));
    app_->SetScreenUpdating(false);
    app_->SetScreenUpdating(true);
    book->Close();
    app_->SetScreenUpdating(false);  // with no workbook: nothing to lock
    app_->SetScreenUpdating(true);
}

// Not a check but a measurement: run with --gtest_also_run_disabled_tests to print the cells
// per second of the cell-by-cell and the bulk read of a 2,000 x 20 mixed sheet.
TEST_F(OfficeApp, DISABLED_ReadSpeed) {
    constexpr int kRows = 2000;
    constexpr int kColumns = 20;
    TempDir dir;
    WorkbookFixture book;
    book.sheets = {MixedSheet(kRows, kColumns)};
    SaveWorkbook(PrivateOffice::Shared(), book, dir / "speed.xlsx");
    auto workbook = app_->AddWorkbook((dir / "speed.xlsx").string());
    auto sheet = workbook->ActiveSheet();
    auto rate = [](auto read) {
        const auto start = std::chrono::steady_clock::now();
        const CellBlock block = read();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // The time is taken before the block is copied into the pair, so the copy does not count
        // in the rate.
        return std::pair{block, kRows * kColumns / took.count()};
    };
    const auto [bulk, bulkRate] = rate([&] { return sheet->ReadBlock(1, kColumns, 1, kRows); });
    const auto [bulkChunks, chunkRate] = rate([&] {
        CellBlock last;
        // Four blocks, rows 1 to 500 up to 1501 to 2000. The row count has to stay a multiple of
        // 500, or the last block would run past it. Only the last block is kept, so this variant
        // is timed but not compared.
        for (int first = 1; first <= kRows; first += 500) {
            last = sheet->ReadBlock(1, kColumns, first, first + 499);
        }
        return last;
    });
    const auto [single, singleRate] =
        rate([&] { return sheet->Worksheet::ReadBlock(1, kColumns, 1, kRows); });
    // The rates are comparable only if both ways read the same cells.
    EXPECT_EQ(bulk.values, single.values);
    EXPECT_EQ(bulk.hidden, single.hidden);
    std::printf(
        "cell by cell: %.0f cells/s; bulk, one block: %.0f cells/s; bulk, blocks of 500 "
        "rows: %.0f cells/s\n",
        singleRate, bulkRate, chunkRate);
    workbook->Close();
}

TEST(OfficeErrors, MessagesLoseTrailingStopsAndBlanks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Type detection failed.", "Type detection failed"},
        {"Bad thing. \r\n\t", "Bad thing"},
        {"Ends with ...", "Ends with"},
        {"Kept (as is)", "Kept (as is)"},
        {"Ошибка.", "Ошибка"},
        {". . .", ""},
    };
    for (const auto& [raw, trimmed] : cases) {
        // Stops and blanks are removed from the end in any mixture, so ". . ." leaves nothing,
        // while a closing bracket ends the trimming.
        EXPECT_EQ(office::TrimMessage(raw), trimmed) << raw;
    }
    // An exception with no message, or with one that trims to nothing, gets this fixed text, so a
    // caller never shows an empty error.
    EXPECT_EQ(office::ErrorText(com::sun::star::uno::Exception()), "OLE error 80020009");
    EXPECT_EQ(office::ErrorText(com::sun::star::uno::Exception(" .\n", nullptr)),
              "OLE error 80020009");
    // The source location the office appends to its messages is dropped.
    const std::vector<std::pair<std::string, std::string>> located = {
        {"Unsupported URL <file:///a.xls>: \"type detection failed\" at "
         "./framework/source/loadenv/loadenv.cxx:189",
         "Unsupported URL <file:///a.xls>: \"type detection failed\""},
        {"at ./sc/source/ui/unoobj/cellsuno.cxx:4735", "OLE error 80020009"},
        {"Ratio at 3:4", "Ratio at 3:4"},
        {"Time 12:30", "Time 12:30"},
    };
    // Only an "at" followed by a source path and line number is cut: "Ratio at 3:4" stays whole.
    // When the location was the entire message nothing is left, and the fixed text takes its
    // place.
    for (const auto& [raw, text] : located) {
        EXPECT_EQ(office::ErrorText(com::sun::star::uno::Exception(office::Ustr(raw), nullptr)),
                  text)
            << raw;
    }
}

}  // namespace
}  // namespace rivarad::testing
