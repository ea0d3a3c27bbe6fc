// The code page of a print on an in-memory sheet: the profile's, else the one its printer is set
// to, else the locale's; the lines in that page and the count of the characters it lacks.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "memory_app.h"
#include "print_command.h"

#include "support/test_files.h"

namespace rivarad {
namespace {

const std::string kBook = "/books/prices.xls";

struct CodePageCase {
    const char* what;
    const char* profilePage;  // the profile's codepage value
    int printerPage;          // what the printer is set to, 0 for none
    CodePages localePages;
    int chosen;            // the page the print tells
    const char* line;      // the row's line as the printer gets it
    MissingCount missing;  // told at the end, 0: not told
};

class PrintCodePage : public ::testing::TestWithParam<CodePageCase> {
  protected:
    PrintCodePage() {
        state_ = std::make_shared<MemorySpreadsheetApp::State>();
        auto sheet = std::make_shared<MemoryWorksheet>();
        sheet->Set(1, 1, Value::Text("Чай"));
        sheet->Set(2, 1, Value::Text("€"));
        sheet->Set(3, 1, Value::Text("—"));
        state_->files[kBook] = sheet;
        request_.range = {"A", "C", 1, 1, 1};
        request_.lists = {{"5", "3", "3"}, {}, {}, {}, {}};
        request_.workbookPath = kBook;
        request_.page.printer = "lp2";
    }

    TempDir dir_{"report_code_page_"};
    std::shared_ptr<MemorySpreadsheetApp::State> state_;
    PrintRequest request_;
    RecordingPrinter printer_;
};

TEST_P(PrintCodePage, ChoosesThePageAndCountsWhatItLacks) {
    const CodePageCase& c = GetParam();
    const CodePageConverter locale(c.localePages);
    TextContext text;
    text.codePages = &locale;
    PrintCommand command([this] { return std::make_unique<MemorySpreadsheetApp>(state_); },
                         printer_, (dir_ / "ToPrint.txt").string(), text);
    std::vector<std::string> asked;
    command.UsePrinterCodePages([&](const std::string& destination) {
        asked.push_back(destination);
        return c.printerPage;
    });
    request_.page.codepage = c.profilePage;
    int chosen = 0;
    std::vector<std::pair<MissingCount, int>> told;
    PrintProgress progress;
    progress.codePageChosen = [&](int oem) { chosen = oem; };
    progress.charactersMissing = [&](MissingCount count, int oem) {
        told.emplace_back(count, oem);
    };

    command.Run(request_, progress);

    ASSERT_EQ(printer_.jobs.size(), 7u);
    EXPECT_EQ(printer_.jobs[1], std::string(c.line) + "\r\n");
    EXPECT_EQ(chosen, c.chosen);
    if (c.missing == 0) {
        EXPECT_TRUE(told.empty());
    } else {
        EXPECT_EQ(told, (std::vector<std::pair<MissingCount, int>>{{c.missing, c.chosen}}));
    }
    // The printer is asked only when the profile chooses no page.
    EXPECT_EQ(asked, std::string(c.profilePage) == "0" ? std::vector<std::string>{"lp2"}
                                                       : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintCodePage,
    ::testing::Values(
        // Stored profiles without a page print as before, in the locale's pages.
        CodePageCase{"locale_russian", "0", 0, {1251, 866}, 866, " \x97\xA0\xA9  ?  - ", 1},
        CodePageCase{"locale_english", "0", 0, {1252, 437}, 437, " ???  ?  - ", 4},
        // The profile's page wins over the locale's and the printer's.
        CodePageCase{"profile", "866", 437, {1252, 437}, 866, " \x97\xA0\xA9  ?  - ", 1},
        CodePageCase{"profile_437", "437", 866, {1251, 866}, 437, " ???  ?  - ", 4},
        // A printer set to a page is the default of a profile without one.
        CodePageCase{"printer", "0", 866, {1252, 437}, 866, " \x97\xA0\xA9  ?  - ", 1},
        CodePageCase{"greek", "737", 0, {1251, 866}, 737, " ???  ?  - ", 4}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PrintCodePageRefused, UnknownPageEndsThePrintBeforeAnyLine) {
    auto state = std::make_shared<MemorySpreadsheetApp::State>();
    state->files[kBook] = std::make_shared<MemoryWorksheet>();
    RecordingPrinter printer;
    TempDir dir{"report_code_page_"};
    PrintCommand command([state] { return std::make_unique<MemorySpreadsheetApp>(state); }, printer,
                         (dir / "ToPrint.txt").string(), TextContext{});
    PrintRequest request;
    request.range = {"A", "A", 1, 1, 1};
    request.workbookPath = kBook;
    request.page.codepage = "1251";
    try {
        command.Run(request);
        ADD_FAILURE() << "printed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Code page '1251' is not one Rivarad has: give 0 for the locale's or one of "
                  "437, 720, 737, 775, 850, 852, 857, 862, 866");
    }
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "ToPrint.txt"));
}

}  // namespace
}  // namespace rivarad
