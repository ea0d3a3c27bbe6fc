// Pages on continuous paper: the lines cut into pages with form feeds, the repeated rows at the
// top of every later page, the printer's start codes and the chosen printer, on an in-memory
// spreadsheet and a recording printer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "memory_app.h"
#include "print_command.h"
#include "row_layout.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

const std::string kBook = "/books/prices.xls";

class PagesTest : public ::testing::Test {
  protected:
    PagesTest() : converter_(CodePages{1251, 866}) {
        std::string templ = (fs::temp_directory_path() / "report_pages_XXXXXX").string();
        dir_ = mkdtemp(templ.data());
        text_.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
        text_.codePages = &converter_;
        state_ = std::make_shared<MemorySpreadsheetApp::State>();
        sheet_ = std::make_shared<MemoryWorksheet>();
        // Row 1 a header, row 2 the table's own header, rows 3 to 18 items; row 7 hidden.
        sheet_->Set(1, 1, Value::Text("Прайс"));
        sheet_->Set(1, 2, Value::Text("Name"));
        sheet_->Set(2, 2, Value::Text("Qty"));
        for (int r = 3; r <= 18; ++r) {
            sheet_->Set(1, r, Value::Text("i" + std::to_string(r)));
            sheet_->Set(2, r, Value::Integer(r));
        }
        sheet_->Hide(7);
        state_->files[kBook] = sheet_;
        request_.range = {"A", "B", 1, 18, 2};
        request_.lists = {{"6", "4"}, {"2", "11"}, {"10", "11"}, {"0", "0"}, {}};
        request_.workbookPath = kBook;
    }
    ~PagesTest() override { fs::remove_all(dir_); }

    std::vector<std::string> Print() {
        PrintCommand command([this] { return std::make_unique<MemorySpreadsheetApp>(state_); },
                             printer_, (dir_ / "ToPrint.txt").string(), text_);
        command.Run(request_);
        return printer_.jobs;
    }

    fs::path dir_;
    CodePageConverter converter_;
    TextContext text_;
    std::shared_ptr<MemorySpreadsheetApp::State> state_;
    std::shared_ptr<MemoryWorksheet> sheet_;
    PrintRequest request_;
    RecordingPrinter printer_;
};

const std::string kHeader = "\x8F\xE0\xA0\xA9\xE1\t";  // Прайс and a TAB for the empty B1
const std::string kTableHeader = " Name  Qty";
const std::string kSeparator(10, '\xC4');

std::string Item(int r) {
    const std::string a = " i" + std::to_string(r);
    const std::string b = std::to_string(r);
    return a + std::string(6 - a.size(), ' ') + std::string(4 - b.size(), ' ') + b;
}

std::vector<std::string> Jobs(const std::string& setup, const std::vector<std::string>& lines) {
    std::vector<std::string> jobs = {setup + "\r\n"};
    for (const std::string& line : lines) {
        jobs.push_back(line + "\r\n");
    }
    jobs.insert(jobs.end(), 5, "\n");
    return jobs;
}

TEST_F(PagesTest, ThreePagesWithRepeatedRowsFormFeedsAndStartCodes) {
    request_.page = {"10", "\\027M\\015", "second"};
    request_.lists.repeatRows = {"1", "2"};
    const std::vector<std::string> lines = {
        // Page 1: ten lines, the last of them the blank line before row 10; row 7 is hidden.
        kHeader, kSeparator, kTableHeader, Item(3), Item(4), Item(5), Item(6), Item(8), Item(9),
        " ",
        // Page 2: the two repeated rows, then row 10 and the separator and blank lines of
        // row 11, all counted in the page.
        "\f" + kHeader, kTableHeader, Item(10), kSeparator, " ", Item(11), Item(12), Item(13),
        Item(14), Item(15),
        // Page 3: what is left, with no form feed after it.
        "\f" + kHeader, kTableHeader, Item(16), Item(17), Item(18)};
    EXPECT_THAT(Print(), ElementsAreArray(Jobs("\x1bM\x0f", lines)));
    EXPECT_EQ(Item(10), " i10    10");
    EXPECT_EQ(printer_.Destination(), "second");
}

TEST_F(PagesTest, DefaultPageValuesPrintOneStripAsBefore) {
    const std::vector<std::string> lines = {
        kHeader,  kSeparator, kTableHeader, Item(3),  Item(4),    Item(5),  Item(6),
        Item(8),  Item(9),    " ",          Item(10), kSeparator, " ",      Item(11),
        Item(12), Item(13),   Item(14),     Item(15), Item(16),   Item(17), Item(18)};
    EXPECT_THAT(Print(), ElementsAreArray(Jobs("\x0f", lines)));
    EXPECT_EQ(printer_.Destination(), "");
}

TEST_F(PagesTest, BadPageValuesEndThePrintBeforeTheFile) {
    const std::pair<PageValues, std::string> cases[] = {
        {{"256", "\\015", ""}, "Page length '256' must be a whole number from 0 to 255"},
        {{"0", "\\027\\256", ""}, "Printer setup string '\\027\\256': code \\256 is above 255"},
        // Found on the sheet, as its rows are read: the workbook is named.
        {{"2", "\\015", ""},
         "/books/prices.xls: The repeated rows (2) leave no room on a page of 2 lines"},
    };
    request_.lists.repeatRows = {"1", "2"};
    for (const auto& [page, message] : cases) {
        request_.page = page;
        printer_.jobs.clear();
        try {
            Print();
            ADD_FAILURE() << message;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_TRUE(printer_.jobs.empty());
    }
    request_.lists.repeatRows = {"1", "x"};
    request_.page = {};
    EXPECT_THROW(Print(), std::runtime_error);
}

// The cutting rule on a few lines: a page of n lines, every later page a form feed before its
// first line and the repeated lines first; a hidden repeated row gives no line.
const std::string kSep3(3, '\xC4');

struct CutCase {
    const char* what;
    int pageLength;
    std::vector<std::string> repeatRows;
    std::vector<std::string> lines;
};

class CutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTest, LinesAreCutIntoPages) {
    const CutCase& c = GetParam();
    MemoryWorksheet sheet;
    for (int r = 1; r <= 5; ++r) {
        sheet.Set(1, r, Value::Text("r" + std::to_string(r)));
    }
    sheet.Hide(4);
    TextContext text;
    LayoutTables tables = LoadLayoutTables({{"3"}, {"2"}, {}, {}, c.repeatRows});
    tables.pageLength = c.pageLength;
    std::vector<std::string> lines;
    WriteSheetRows(sheet, {1, 1, 1, 5, 1}, tables, text,
                   [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_THAT(lines, ElementsAreArray(c.lines));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CutTest,
    ::testing::Values(CutCase{"continuous", 0, {"1"}, {" r1", kSep3, " r2", " r3", " r5"}},
                      CutCase{"two_lines", 2, {}, {" r1", kSep3, "\f r2", " r3", "\f r5"}},
                      CutCase{"exactly_full", 5, {}, {" r1", kSep3, " r2", " r3", " r5"}},
                      CutCase{"repeated", 3, {"1"}, {" r1", kSep3, " r2", "\f r1", " r3", " r5"}},
                      CutCase{"hidden_repeated",
                              2,
                              {"4", "1"},
                              {" r1", kSep3, "\f r1", " r2", "\f r1", " r3", "\f r1", " r5"}},
                      CutCase{"repeated_twice",
                              3,
                              {"2", "2"},
                              {" r1", kSep3, " r2", "\f r2", " r2", " r3", "\f r2", " r2", " r5"}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace rivarad
