// The print command on an in-memory spreadsheet application and a recording printer: the order
// of its calls, the state it leaves the application in, failures in each stretch, the held
// application object and the print file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "memory_app.h"
#include "print_command.h"
#include "user_message.h"

#include "support/test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The path doubles as the key under which the constructor registers the sheet in the in-memory
// application, so request and state must use this same string.
const std::string kBook = "/books/Отчёт.xls";

// A printer that fails the way no real one may (it throws), to end the print in step 10.
class ThrowingPrinter : public RawPrinter {
  public:
    JobResult SubmitJob(std::string_view, const KeepWaiting&) override {
        // The exception leaves the print command, and the fixture's Run turns it into its message,
        // "printer gone".
        throw std::runtime_error("printer gone");
    }
};

// Takes jobs until the one given, which it refuses (or, with cancel, answers that the wait
// was given up).
class RefusingPrinter : public RecordingPrinter {
  public:
    RefusingPrinter(std::size_t refused, JobResult answer) : refused_(refused), answer_(answer) {}
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& wait) override {
        // The base class records the jobs it takes, so jobs.size() + 1 is the number of the job at
        // hand. With refused_ at 4, three jobs are recorded and the fourth is answered without
        // being recorded, which leaves jobs holding exactly what was taken.
        if (jobs.size() + 1 == refused_)
            return answer_;
        return RecordingPrinter::SubmitJob(bytes, wait);
    }

  private:
    std::size_t refused_;
    JobResult answer_;
};

class PrintTest : public ::testing::Test {
  protected:
    PrintTest() : converter_(CodePages{1251, 866}) {
        printFile_ = dir_ / "ToPrint.txt";
        state_ = std::make_shared<MemorySpreadsheetApp::State>();
        sheet_ = std::make_shared<MemoryWorksheet>();
        // Set takes the column first and then the row: (2, 2) below is the 12.5 beside "Tea" in
        // (1, 2).
        sheet_->Set(1, 1, Value::Text("Товар"));
        sheet_->Set(2, 1, Value::Text("Цена"));
        sheet_->Set(1, 2, Value::Text("Tea"));
        sheet_->Set(2, 2, Value::Double(12.5));
        sheet_->Set(1, 3, Value::Text("hidden"));
        sheet_->Hide(3);
        sheet_->Set(1, 4, Value::Text("Чай"));
        sheet_->Set(2, 4, Value::Integer(3));
        state_->files[kBook] = sheet_;
        request_.range.startcol = "a";
        request_.range.fincol = "B";
        request_.range.startrow = 1;
        request_.range.finrow = 4;
        request_.range.tabstart = 2;
        request_.lists = {{"6", "7"}, {"2"}, {"4"}, {"0", "1"}, {}};
        // The request and the progress callbacks are handed over at each Run, so a test may change
        // them between two runs of one command.
        request_.workbookPath = kBook;
        // The callbacks overwrite their counter with the latest number reported, so after a print
        // it holds the last report and not a sum. Only bringToFront counts its calls.
        progress_.rowsLaidOut = [this](int rows) { rowsLaidOut_ = rows; };
        progress_.jobsSent = [this](int jobs) { jobsSent_ = jobs; };
        progress_.bringToFront = [this] { ++broughtToFront_; };
        text_.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
        // A plain pointer into the fixture: converter_ has to outlive each command that is given
        // text_.
        text_.codePages = &converter_;
    }

    PrintCommand& Command(RawPrinter* printer = nullptr) {
        // Replaces the command of an earlier call, so a reference returned before is dead from
        // here on, along with the application object that command held. The print file path is
        // read now: a test that wants another path must change printFile_ before calling this.
        command_ = std::make_unique<PrintCommand>(
            [this] {
                ++appsMade_;
                // Each application object works on the same shared state, so recorded calls, open
                // workbooks and the window state carry over from one object to the next.
                return std::make_unique<MemorySpreadsheetApp>(state_);
            },
            printer ? *printer : printer_, printFile_.string(), text_);
        return *command_;
    }

    // Runs the command and gives the failure's message ("" when it succeeded).
    std::string Run(PrintCommand& command) {
        // Only exceptions derived from std::exception become a message; another kind would end the
        // test. Since "" stands for success, a failure with an empty message would pass as a print
        // that went well.
        try {
            command.Run(request_, progress_);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    static std::vector<std::string> ExpectedJobs() {
        // Eleven jobs: the opening one, five lines and five feeds. Row 1 lies before tabstart 2
        // and its cells are joined without padding. In the rows from 2 on, numbers end at
        // character 13, the sum of the widths 6 and 7 and also the length of the rule: " Tea" has
        // 4 characters, 5 spaces and "12,5" bring it to 13. The text of hidden row 3 appears
        // nowhere.
        return {"\x0f\r\n",
                "\x92\xAE\xA2\xA0\xE0\x96\xA5\xAD\xA0\r\n",  // Товар Цена in 866
                std::string(13, '\xC4') + "\r\n",
                " Tea     12,5\r\n",
                " \r\n",
                " \x97\xA0\xA9        3\r\n",  // Чай
                "\n",
                "\n",
                "\n",
                "\n",
                "\n"};
    }
    static std::string ExpectedFile() {
        std::string file;
        for (const auto& job : ExpectedJobs()) {
            // The five feeds go to the printer alone; the file holds the first six jobs joined
            // together.
            if (job != "\n") {
                file += job;
            }
        }
        return file;
    }

    std::vector<std::string> NormalCalls() const {
        // Tests edit this list by position: 0 is Connect, 3 is the place right after WindowState,
        // and 4 is the call that gets the workbook. A call added or moved here shifts those edits
        // too. Reading cells and sending jobs leave no entry.
        return {"Connect",
                "SetVisible(true)",
                "WindowState",
                "SetScreenUpdating(true)",
                "AddWorkbook(" + kBook + ")",
                "SetScreenUpdating(false)",
                "SetScreenUpdating(true)",
                "SetVisible(false)",
                "WorkbookCount",
                "Visible",
                "SetWindowState(Minimized)",
                "SetVisible(true)",
                "Release"};
    }

    TempDir dir_{"report_print_"};
    fs::path printFile_;
    CodePageConverter converter_;
    TextContext text_;
    std::shared_ptr<MemorySpreadsheetApp::State> state_;
    std::shared_ptr<MemoryWorksheet> sheet_;
    PrintRequest request_;
    PrintProgress progress_;
    RecordingPrinter printer_;
    // Declared after the printer, the text context and the converter, since members are destroyed
    // in reverse order: the command goes first, while what it was given still exists.
    std::unique_ptr<PrintCommand> command_;
    int appsMade_ = 0;
    int rowsLaidOut_ = 0;
    int jobsSent_ = 0;
    int broughtToFront_ = 0;
};

// The first job the printer does not take ends the print as a failure in step 10: nothing
// after it is sent, the file stays as written, the application object stays held.
TEST_F(PrintTest, RefusedOrCancelledJobEndsThePrintAtThatLine) {
    struct Case {
        JobResult answer;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {JobResult::Refused("the printer queue \"lp\" rejects jobs"),
         "The printer did not accept line 4 of 11: the printer queue \"lp\" rejects jobs"},
        {JobResult::Cancelled(), "Print cancelled after line 3 of 11"},
    };
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(expected);
        state_->calls.clear();
        RefusingPrinter printer(4, answer);
        auto& command = Command(&printer);
        // Read after Command(), because replacing the command of the previous case drops the
        // application object it held, which may count as a release of its own.
        const int releases = state_->releases;
        EXPECT_EQ(Run(command), expected);
        const auto all = ExpectedJobs();
        EXPECT_EQ(printer.jobs, std::vector<std::string>(all.begin(), all.begin() + 3));
        // The file is complete although only three lines were printed: it is written in full
        // before the first job is sent.
        EXPECT_EQ(ReadAll(printFile_), ExpectedFile());
        EXPECT_NE(command.HeldApp(), nullptr);
        // The workbook made from the file stays open in a visible office, shown minimized.
        EXPECT_TRUE(state_->visible);
        EXPECT_EQ(state_->windowState, ShowState::Minimized);
        EXPECT_EQ(state_->releases, releases);
    }
}

// Cancel between two rows: no line reaches the printer.
TEST_F(PrintTest, CancelWhileTheRowsAreLaidOutSendsNothing) {
    // The condition reads the counter that rowsLaidOut sets, so it turns true after the second of
    // the four rows, while the layout is still under way.
    progress_.cancelled = [this] { return rowsLaidOut_ >= 2; };
    auto& command = Command();
    EXPECT_EQ(Run(command), "Print cancelled before any line was sent to the printer");
    EXPECT_TRUE(printer_.jobs.empty());
    EXPECT_NE(command.HeldApp(), nullptr);
}

TEST_F(PrintTest, NormalPrintFromAFile) {
    auto& command = Command();
    ASSERT_EQ(Run(command), "");
    EXPECT_THAT(state_->calls, ElementsAreArray(NormalCalls()));
    EXPECT_THAT(printer_.jobs, ElementsAreArray(ExpectedJobs()));
    EXPECT_EQ(ReadAll(printFile_), ExpectedFile());
    EXPECT_TRUE(state_->visible);
    EXPECT_EQ(state_->windowState, ShowState::Minimized);
    EXPECT_TRUE(state_->screenUpdating);
    // Success gives the application object up; the failure tests find it still held.
    EXPECT_EQ(command.HeldApp(), nullptr);
    EXPECT_EQ(broughtToFront_, 1);
    // The hidden row counts as laid out as well: four rows of the range, though only three of them
    // give text.
    EXPECT_EQ(rowsLaidOut_, 4);
    EXPECT_EQ(jobsSent_, 11);
    // An office with windows keeps the workbook made from the file open, unsaved.
    EXPECT_EQ(state_->OpenCount(), 1);
    EXPECT_FALSE(state_->connected);
}

TEST_F(PrintTest, NormalPrintOfTheActiveWorkbookWhateverItsSheet) {
    state_->Open(sheet_);
    request_.printActive = true;
    // A path that leads nowhere shows that printActive alone decides: the path is neither checked
    // nor opened.
    request_.workbookPath = "/no/such/file.xls";
    ASSERT_EQ(Run(Command()), "");
    std::vector<std::string> calls = NormalCalls();
    // Position 4 is where the workbook is obtained; the calls around it are the same for both
    // sources.
    calls[4] = "ActiveWorkbook";
    EXPECT_THAT(state_->calls, ElementsAreArray(calls));
    EXPECT_THAT(printer_.jobs, ElementsAreArray(ExpectedJobs()));
}

TEST_F(PrintTest, MinimizedOfficeIsShownNormalWhileTheWorkbookOpens) {
    state_->windowState = ShowState::Minimized;
    ASSERT_EQ(Run(Command()), "");
    std::vector<std::string> calls = NormalCalls();
    // WindowState at position 2 answers Minimized, so the window is restored right after it and
    // before the workbook opens. The end of the print minimizes it again, as in the normal case.
    calls.insert(calls.begin() + 3, "SetWindowState(Normal)");
    EXPECT_THAT(state_->calls, ElementsAreArray(calls));
    EXPECT_EQ(state_->windowState, ShowState::Minimized);
    EXPECT_TRUE(state_->visible);
}

TEST_F(PrintTest, HeadlessOfficeClosesTheWorkbookAndStaysHidden) {
    state_->headless = true;
    ASSERT_EQ(Run(Command()), "");
    // Without windows nobody could close the workbook later, so the print closes the one it made.
    // WorkbookCount then gives 0, and the list below goes straight to Release without the calls
    // that show the window.
    EXPECT_EQ(state_->OpenCount(), 0);
    // No workbook left: hidden, window state as step 5 left it, nothing brought to the front.
    EXPECT_FALSE(state_->visible);
    EXPECT_EQ(state_->windowState, ShowState::Normal);
    EXPECT_TRUE(state_->screenUpdating);
    EXPECT_EQ(broughtToFront_, 0);
    EXPECT_EQ(command_->HeldApp(), nullptr);
    EXPECT_THAT(state_->calls, ElementsAre("Connect", "SetVisible(true)", "WindowState",
                                           "SetScreenUpdating(true)", "AddWorkbook(" + kBook + ")",
                                           "SetScreenUpdating(false)", "SetScreenUpdating(true)",
                                           "SetVisible(false)", "WorkbookCount", "Release"));
    EXPECT_THAT(printer_.jobs, ElementsAreArray(ExpectedJobs()));
}

TEST_F(PrintTest, HeadlessOfficeKeepsTheActiveWorkbookOpen) {
    state_->headless = true;
    state_->Open(sheet_);
    request_.printActive = true;
    ASSERT_EQ(Run(Command()), "");
    // Only a workbook the print itself made from a file is closed; this one was open before the
    // print and stays.
    EXPECT_EQ(state_->OpenCount(), 1);
}

TEST_F(PrintTest, HeadlessOfficeClosesTheWorkbookAfterAFailure) {
    state_->headless = true;
    request_.range.startrow = 0;  // the sheet refuses row 0
    EXPECT_NE(Run(Command()), "");
    EXPECT_EQ(state_->OpenCount(), 0);
}

TEST_F(PrintTest, ConnectFailureLeavesEverythingUntouchedAndTheObjectHeld) {
    state_->connectFailure = "Cannot reach the office";
    auto& command = Command();
    EXPECT_EQ(Run(command), "Cannot reach the office");
    // The connect comes before the print file is created, so a failed connect leaves no file
    // behind.
    EXPECT_FALSE(fs::exists(printFile_));
    EXPECT_NE(command.HeldApp(), nullptr);
    EXPECT_THAT(state_->calls, ElementsAre("Connect"));
    EXPECT_FALSE(state_->visible);

    // The next print uses the held object: no new object, its first operation connects it.
    state_->connectFailure.clear();
    state_->calls.clear();
    ASSERT_EQ(Run(command), "");
    EXPECT_EQ(appsMade_, 1);
    // The failed attempt is counted too: one in the first run and one in the second.
    EXPECT_EQ(state_->connects, 2);
    std::vector<std::string> calls = NormalCalls();
    calls.erase(calls.begin());
    // A held object gets no Connect at the start of the print. Its first operation is recorded
    // before the connection it brings about, so the list begins with SetVisible(true), Connect,
    // WindowState.
    calls.insert(calls.begin() + 1, "Connect");
    EXPECT_THAT(state_->calls, ElementsAreArray(calls));
    EXPECT_THAT(printer_.jobs, ElementsAreArray(ExpectedJobs()));
    EXPECT_EQ(command.HeldApp(), nullptr);
}

TEST_F(PrintTest, ItemThatIsNoIntegerLeavesThePrintFileUntouched) {
    std::ofstream(printFile_, std::ios::binary) << "last print";
    request_.lists.horSpaces = {"4", "x1"};
    auto& command = Command();
    // The number in the message is the item's place in the list, counted from 1: "4" is a valid
    // first item and "x1" is the second. The lists are checked after the connect but before the
    // print file is opened, which is why the old content survives.
    EXPECT_EQ(Run(command), "Blank line 2: 'x1' is not a valid integer value");
    EXPECT_EQ(WithFullStop(Run(command)), "Blank line 2: 'x1' is not a valid integer value.");
    EXPECT_EQ(ReadAll(printFile_), "last print");
    // Two runs and still one Connect: the second run finds the held object already connected.
    EXPECT_THAT(state_->calls, ElementsAre("Connect"));
    EXPECT_NE(command.HeldApp(), nullptr);
    EXPECT_EQ(appsMade_, 1);
}

TEST_F(PrintTest, PrintFileThatCannotBeCreatedEndsThePrintAfterTheConnect) {
    // The directory does not exist, so the file cannot be created. The path has to change before
    // Command(), which copies it.
    printFile_ = dir_ / "missing" / "ToPrint.txt";
    auto& command = Command();
    EXPECT_NE(Run(command), "");
    EXPECT_THAT(state_->calls, ElementsAre("Connect"));
    EXPECT_NE(command.HeldApp(), nullptr);
}

TEST_F(PrintTest, MaskAsPathGivesTheOfficesErrorAndLeavesItVisible) {
    state_->windowState = ShowState::Minimized;
    request_.workbookPath = "/home/user/*.xls";
    auto& command = Command();
    EXPECT_EQ(Run(command), "Unsupported URL <file:///home/user/*.xls>: \"type detection failed\"");
    EXPECT_TRUE(state_->visible);
    // The failure comes while the workbook opens, after the window was restored and shown, and the
    // office is left in that state. The print file has only its opening line by then.
    EXPECT_EQ(state_->windowState, ShowState::Normal);
    EXPECT_TRUE(state_->screenUpdating);
    EXPECT_NE(command.HeldApp(), nullptr);
    EXPECT_EQ(ReadAll(printFile_), "\x0f\r\n");
    EXPECT_TRUE(printer_.jobs.empty());
}

TEST_F(PrintTest, WorkbookFileThatCannotBeOpenedEndsThePrintBeforeTheOfficeIsAsked) {
    const std::string message = "Cannot open " + kBook + ": there is no such file";
    state_->fileProblems[kBook] = message;
    std::ofstream(printFile_, std::ios::binary) << "the last print";
    auto& command = Command();
    EXPECT_EQ(Run(command), message);
    // The path is checked before the connect and before the print file is touched, so neither the
    // office nor the last print is affected.
    EXPECT_TRUE(state_->calls.empty());
    EXPECT_EQ(ReadAll(printFile_), "the last print");
    // The object is held unconnected; the next print connects at its first operation.
    EXPECT_NE(command.HeldApp(), nullptr);
    state_->fileProblems.clear();
    ASSERT_EQ(Run(command), "");
    // The first run never got as far as connecting, so this is the only connect of both runs.
    EXPECT_EQ(state_->connects, 1);
    EXPECT_THAT(printer_.jobs, ElementsAreArray(ExpectedJobs()));
}

TEST_F(PrintTest, ActiveWorkbookIsNotCheckedAsAFile) {
    state_->Open(sheet_);
    request_.printActive = true;
    // A problem is set for the very path in the request; if the check ran for an active workbook
    // too, this message would come back instead of "".
    state_->fileProblems[kBook] = "not to be asked";
    EXPECT_EQ(Run(Command()), "");
}

TEST_F(PrintTest, ActiveWantedAndNoneOpen) {
    request_.printActive = true;
    auto& command = Command();
    EXPECT_EQ(Run(command), "No active workbook");
    EXPECT_EQ(WithFullStop("No active workbook"), "No active workbook.");
    EXPECT_FALSE(state_->visible);
    EXPECT_TRUE(state_->screenUpdating);
    EXPECT_NE(command.HeldApp(), nullptr);
    // On this way out the office is hidden first and screen updating is switched on afterwards,
    // the reverse of the normal print. WorkbookCount gives 0, so no window is shown again.
    EXPECT_THAT(state_->calls,
                ElementsAre("Connect", "SetVisible(true)", "WindowState", "SetScreenUpdating(true)",
                            "ActiveWorkbook", "SetVisible(false)", "SetScreenUpdating(true)",
                            "WorkbookCount"));
    EXPECT_EQ(ReadAll(printFile_), "\x0f\r\n");
}

TEST_F(PrintTest, EmptyPathAfterTrimmingMeansNoWorkbook) {
    request_.workbookPath = " \t\r\n";
    EXPECT_EQ(Run(Command()), "No active workbook");
    for (const auto& call : state_->calls) {
        // The blank path ends in the same message as a missing active workbook, so the calls are
        // searched to show that the office was never asked to open it.
        EXPECT_EQ(call.find("AddWorkbook"), std::string::npos);
    }
}

TEST_F(PrintTest, OpenWorkbookFileHandsThePathUntrimmed) {
    MemorySpreadsheetApp app(state_);
    EXPECT_EQ(OpenWorkbookFile(nullptr, kBook), nullptr);
    EXPECT_EQ(OpenWorkbookFile(&app, ""), nullptr);
    // Control characters count as blank here: space, 0x01 and space trim to nothing, and the
    // function returns null without a call to the application.
    EXPECT_EQ(OpenWorkbookFile(&app, std::string(" \x01\x20", 3)), nullptr);
    // Trimming only decides whether a path is there at all. A file name may begin or end with a
    // space, so the path is passed on with its spaces and is found only under this exact key.
    state_->files[" " + kBook + " "] = sheet_;
    EXPECT_NE(OpenWorkbookFile(&app, " " + kBook + " "), nullptr);
    EXPECT_THAT(state_->calls, ElementsAre("AddWorkbook( " + kBook + " )", "Connect"));
}

TEST_F(PrintTest, ActiveSheetThatIsNoWorksheet) {
    // A null entry makes a workbook that opens but whose active sheet is not a worksheet, so the
    // print fails after the opening and not during it.
    state_->files[kBook] = nullptr;
    auto& command = Command();
    EXPECT_EQ(Run(command), "Interface not supported");
    EXPECT_TRUE(state_->visible);  // the workbook made from the file is open: shown again
    EXPECT_TRUE(state_->screenUpdating);
    EXPECT_NE(command.HeldApp(), nullptr);
}

// A failure in an office the user sees leaves no workbook hidden or frozen there: screen
// updating is on again and the window is minimized and shown, as after a print, but Rivarad's
// window is not brought to the front over the error.
TEST_F(PrintTest, FailureWhileRowsAreWrittenShowsTheWorkbookAgain) {
    request_.range.fincol = "AMK";  // beyond the sheet's last column
    auto& command = Command();
    EXPECT_NE(Run(command), "");
    EXPECT_TRUE(state_->visible);
    EXPECT_TRUE(state_->screenUpdating);
    EXPECT_EQ(state_->windowState, ShowState::Minimized);
    EXPECT_EQ(broughtToFront_, 0);
    EXPECT_NE(command.HeldApp(), nullptr);
    EXPECT_TRUE(printer_.jobs.empty());
    EXPECT_THAT(state_->calls,
                ::testing::IsSupersetOf({"SetVisible(false)", "SetScreenUpdating(true)",
                                         "SetWindowState(Minimized)", "SetVisible(true)"}));
    // The superset check above ignores order, so the last call is checked separately: the window
    // must be minimized before it is shown.
    EXPECT_EQ(state_->calls.back(), "SetVisible(true)");
}

// A headless office keeps the steps as they are: nobody sees its windows.
TEST_F(PrintTest, FailureInAHeadlessOfficeLeavesScreenUpdatingOff) {
    state_->headless = true;
    state_->Open(sheet_);
    // With the active workbook there is nothing for the print to close, so hiding the office is
    // the last call.
    request_.printActive = true;
    request_.range.fincol = "AMK";
    EXPECT_NE(Run(Command()), "");
    EXPECT_FALSE(state_->visible);
    EXPECT_FALSE(state_->screenUpdating);
    EXPECT_EQ(state_->calls.back(), "SetVisible(false)");
}

TEST_F(PrintTest, FailureWhileSubmittingShowsTheWorkbookAgain) {
    ThrowingPrinter printer;
    auto& command = Command(&printer);
    EXPECT_EQ(Run(command), "printer gone");
    EXPECT_TRUE(state_->visible);
    EXPECT_TRUE(state_->screenUpdating);
    EXPECT_NE(command.HeldApp(), nullptr);
    // The print file was closed: the next print creates it afresh.
    command_.reset();
    auto& next = Command();
    ASSERT_EQ(Run(next), "");
    EXPECT_EQ(ReadAll(printFile_), ExpectedFile());
}

TEST_F(PrintTest, TwoPrintsInARowEachMakeTheirOwnObject) {
    auto& command = Command();
    ASSERT_EQ(Run(command), "");
    // Text added behind the first print's content shows that the second print starts the file anew
    // rather than appending or overwriting only the beginning.
    std::ofstream(printFile_, std::ios::app) << "stale";
    ASSERT_EQ(Run(command), "");
    EXPECT_EQ(appsMade_, 2);
    EXPECT_EQ(state_->connects, 2);
    EXPECT_EQ(state_->releases, 2);
    EXPECT_EQ(ReadAll(printFile_), ExpectedFile());
    std::vector<std::string> both = ExpectedJobs();
    for (const auto& job : ExpectedJobs()) {
        both.push_back(job);
    }
    EXPECT_THAT(printer_.jobs, ElementsAreArray(both));
    // Each print leaves its own workbook open in an office with windows, so two prints of one file
    // leave two.
    EXPECT_EQ(state_->OpenCount(), 2);
}

TEST_F(PrintTest, PrintAfterAFailedOneReusesTheHeldObject) {
    request_.printActive = true;
    auto& command = Command();
    EXPECT_EQ(Run(command), "No active workbook");
    SpreadsheetApp* held = command.HeldApp();
    ASSERT_NE(held, nullptr);
    request_.printActive = false;
    state_->calls.clear();
    ASSERT_EQ(Run(command), "");
    EXPECT_EQ(appsMade_, 1);
    EXPECT_EQ(state_->connects, 1);
    std::vector<std::string> calls = NormalCalls();
    // The failed print had connected before it found no workbook, so the held object is still
    // connected and Connect drops out of the list altogether, unlike after a failed connect.
    calls.erase(calls.begin());
    EXPECT_THAT(state_->calls, ElementsAreArray(calls));
    EXPECT_EQ(command.HeldApp(), nullptr);
}

TEST_F(PrintTest, RangeOfTheProfileAsGiven) {
    // A start row after the end row is not swapped: no row is laid out, and the print succeeds
    // with the opening job and the five feeds.
    request_.range.startrow = 4;
    request_.range.finrow = 2;
    ASSERT_EQ(Run(Command()), "");
    EXPECT_THAT(printer_.jobs, ElementsAre("\x0f\r\n", "\n", "\n", "\n", "\n", "\n"));
}

TEST(UserMessageTest, FullStopOnlyAfterCharactersAboveTheStop) {
    // The last character is compared by its code with the full stop, 46. The letter "l" (108) and
    // the digit "7" (55) lie above it and get a stop; "!" (33), the apostrophe (39), ")" (41), "-"
    // (45) and a space (32) lie below and stay as they are, as does the stop itself.
    EXPECT_EQ(WithFullStop("Disk full"), "Disk full.");
    EXPECT_EQ(WithFullStop("Done."), "Done.");
    EXPECT_EQ(WithFullStop("Wow!"), "Wow!");
    EXPECT_EQ(WithFullStop("(x)"), "(x)");
    EXPECT_EQ(WithFullStop("it's'"), "it's'");
    EXPECT_EQ(WithFullStop("trailing "), "trailing ");
    EXPECT_EQ(WithFullStop("a-"), "a-");
    EXPECT_EQ(WithFullStop("I/O error 7"), "I/O error 7.");
    // An empty message has no last character to compare and stays empty.
    EXPECT_EQ(WithFullStop(""), "");
}

}  // namespace
}  // namespace rivarad
