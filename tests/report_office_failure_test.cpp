// An office that fails during a print, on a real headless office of the test's own: one that
// stops answering or ends while the rows are read ends the print with a message saying so; one
// that ends after every job was accepted leaves the print done.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "office_app.h"
#include "office_uno.h"
#include "print_command.h"
#include "private_office.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using testing::FixtureCell;

// Calls the action at the job given, then keeps every job.
class ActingPrinter : public RecordingPrinter {
  public:
    ActingPrinter(int at, std::function<void()> action) : at_(at), action_(std::move(action)) {}
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& wait) override {
        JobResult result = RecordingPrinter::SubmitJob(bytes, wait);
        if (static_cast<int>(jobs.size()) == at_)
            action_();
        return result;
    }

  private:
    int at_;
    std::function<void()> action_;
};

class OfficeFailureTest : public ::testing::Test {
  protected:
    OfficeFailureTest() : converter_(CodePages{1251, 866}) {
        testing::WorkbookFixture book;
        book.sheets[0].cells = {FixtureCell::Text("A1", "one"), FixtureCell::Number("B1", 1),
                                FixtureCell::Text("A2", "two"), FixtureCell::Number("B2", 2)};
        book_ = dir_ / "book.ods";
        testing::SaveWorkbook(office_, book, book_);
        text_.codePages = &converter_;
        options_ = office_.Options();
        options_.callLimitSeconds = 2;
    }
    ~OfficeFailureTest() override {
        kill(-office_.Pid(), SIGCONT);
        office_.Kill();
    }

    // Rows 1 to 6000: the second block of rows is read after the first row is laid out.
    PrintRequest Request() const {
        PrintRequest request;
        request.range.startcol = "A";
        request.range.fincol = "B";
        request.range.startrow = 1;
        request.range.finrow = 6000;
        request.range.tabstart = 1;
        request.lists = {{"6", "4"}, {}, {}, {"0", "0"}, {}};
        request.workbookPath = book_.string();
        return request;
    }

    // The message the print ends with when action is done at the first row laid out.
    std::string FailureAtFirstRow(const std::function<void()>& action) {
        RecordingPrinter printer;
        PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                             (dir_ / "ToPrint.txt").string(), text_);
        PrintProgress progress;
        bool acted = false;
        progress.rowsLaidOut = [&](int) {
            if (!acted) {
                acted = true;
                action();
            }
        };
        const auto start = std::chrono::steady_clock::now();
        try {
            command.Run(Request(), progress);
        } catch (const std::exception& error) {
            took_ = std::chrono::steady_clock::now() - start;
            EXPECT_TRUE(printer.jobs.empty());
            return error.what();
        }
        ADD_FAILURE() << "the print succeeded";
        return {};
    }

    testing::PrivateOffice office_;
    testing::TempDir dir_;
    fs::path book_;
    CodePageConverter converter_;
    TextContext text_;
    OfficeOptions options_;
    std::chrono::steady_clock::duration took_{};
};

TEST_F(OfficeFailureTest, OfficeThatStopsAnsweringDuringAReadEndsThePrint) {
    const std::string message = FailureAtFirstRow([&] { kill(-office_.Pid(), SIGSTOP); });
    // The test started this office, not Rivarad: it is left as it is.
    EXPECT_EQ(message, "LibreOffice stopped answering while reading the rows of " + book_.string() +
                           ": a call got no answer within 2 s. It was not started by Rivarad and "
                           "is left running");
    EXPECT_LT(took_, std::chrono::seconds(20));
    EXPECT_TRUE(office_.Running());
}

// An office that Rivarad started (headless, on a pipe and profile of the test's own) stops
// while it loads the file: the load fails naming the file, the office is ended, and the next
// print on the same pipe starts a fresh office and prints.
TEST_F(OfficeFailureTest, OfficeRivaradStartedThatStopsAnsweringIsEndedForTheNextPrint) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    OfficeOptions started;
    started.pipeName = "rivarad-hung-" + std::to_string(getpid());
    started.userInstallation = office::Utf8(office::FileUrl((dir_ / "profile").string()));
    started.callLimitSeconds = 3;
    // The print as the test's own office gives it (first: the watchdog drops every connection
    // of the process to an office when a call runs past its limit).
    RecordingPrinter expected;
    PrintCommand([this] { return CreateOfficeApp(options_); }, expected,
                 (dir_ / "ToPrint.txt").string(), text_)
        .Run(Request());
    auto app = CreateOfficeApp(started);
    app->Connect();
    ASSERT_FALSE(office::OfficesStartedHeadless().empty());
    const pid_t hung = office::OfficesStartedHeadless().back();
    kill(-hung, SIGSTOP);
    EXPECT_EQ(MessageOf([&] { app->AddWorkbook(book_.string()); }),
              "LibreOffice stopped answering while loading " + book_.string() +
                  ": a call got no answer within 3 s. Rivarad ended that office; the next print "
                  "starts a new one");
    EXPECT_FALSE(office::ChildRunning(hung));
    app.reset();

    RecordingPrinter printer;
    PrintCommand command([&] { return CreateOfficeApp(started); }, printer,
                         (dir_ / "ToPrint.txt").string(), text_);
    EXPECT_NO_THROW(command.Run(Request()));
    EXPECT_EQ(printer.jobs, expected.jobs);
    ASSERT_FALSE(office::OfficesStartedHeadless().empty());
    EXPECT_NE(office::OfficesStartedHeadless().back(), hung);
    EndOfficeStartedHeadless();
}

TEST_F(OfficeFailureTest, OfficeThatEndsDuringAReadEndsThePrint) {
    const std::string message = FailureAtFirstRow([&] { office_.Kill(); });
    EXPECT_EQ(message, book_.string() + ": LibreOffice ended during the print");
}

TEST_F(OfficeFailureTest, OfficeThatEndsAfterTheLastJobLeavesThePrintDone) {
    // Two rows laid out, the rest of the 6000 hidden or empty: 2 + 6 jobs... the count is
    // taken from a first print to the same office.
    RecordingPrinter first;
    {
        PrintCommand command([this] { return CreateOfficeApp(options_); }, first,
                             (dir_ / "ToPrint.txt").string(), text_);
        command.Run(Request());
    }
    ActingPrinter printer(static_cast<int>(first.jobs.size()), [&] { office_.Kill(); });
    PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                         (dir_ / "ToPrint.txt").string(), text_);
    EXPECT_NO_THROW(command.Run(Request()));
    EXPECT_EQ(printer.jobs, first.jobs);
    EXPECT_EQ(command.HeldApp(), nullptr);
}

}  // namespace
}  // namespace rivarad
