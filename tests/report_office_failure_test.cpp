// An office that fails during a print, on a real headless office of the test's own: one that
// stops answering or ends while the rows are read ends the print with a message saying so; one
// that ends after every job was accepted leaves the print done.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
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

// The user's office stopped while the rows are read: one limit for the step (no cell-by-cell
// retry, no clean-up call waits on it a second time), the office is left, and once it runs
// again the next two prints work.
TEST_F(OfficeFailureTest, OfficeThatStopsAnsweringDuringAReadEndsThePrint) {
    RecordingPrinter expected;
    PrintCommand([this] { return CreateOfficeApp(options_); }, expected,
                 (dir_ / "ToPrint.txt").string(), text_)
        .Run(Request());
    const std::string message = FailureAtFirstRow([&] { kill(-office_.Pid(), SIGSTOP); });
    // The test started this office, not Rivarad: it is left as it is.
    EXPECT_EQ(message, "LibreOffice stopped answering while reading the rows of " + book_.string() +
                           ": a call got no answer within 2 s. It was not started by Rivarad and "
                           "is left running");
    EXPECT_LT(took_, std::chrono::seconds(2 * options_.callLimitSeconds));
    EXPECT_TRUE(office_.Running());

    kill(-office_.Pid(), SIGCONT);
    RecordingPrinter printer;
    PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                         (dir_ / "ToPrint.txt").string(), text_);
    for (int print = 0; print < 2; ++print) {
        SCOPED_TRACE(print);
        printer.jobs.clear();
        EXPECT_EQ(MessageOf([&] { command.Run(Request()); }), "(no failure)");
        EXPECT_EQ(printer.jobs, expected.jobs);
    }
}

// The same with an office that Rivarad started headless, stopped while the rows are read (not
// while it loads): the message says it was ended, which it is, after one limit, and the next two
// prints start a fresh office and print.
TEST_F(OfficeFailureTest, OfficeRivaradStartedThatStopsWhileRowsAreReadIsEndedAndSaysSo) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    OfficeOptions started;
    started.pipeName = "rivarad-stopped-" + std::to_string(getpid());
    started.userInstallation = office::Utf8(office::FileUrl((dir_ / "profile").string()));
    started.callLimitSeconds = 3;
    RecordingPrinter expected;
    PrintCommand([this] { return CreateOfficeApp(options_); }, expected,
                 (dir_ / "ToPrint.txt").string(), text_)
        .Run(Request());

    RecordingPrinter printer;
    PrintCommand command([&] { return CreateOfficeApp(started); }, printer,
                         (dir_ / "ToPrint.txt").string(), text_);
    pid_t hung = 0;
    PrintProgress progress;
    progress.rowsLaidOut = [&](int) {
        if (hung == 0) {
            hung = office::OfficesStartedHeadless().back();
            kill(-hung, SIGSTOP);
        }
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf([&] { command.Run(Request(), progress); }),
              "LibreOffice stopped answering while reading the rows of " + book_.string() +
                  ": a call got no answer within 3 s. Rivarad ended that office; the next print "
                  "starts a new one");
    // One limit and the grace of the ending, not a second limit for a retry.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3 + 3 + 5));
    EXPECT_TRUE(printer.jobs.empty());
    ASSERT_NE(hung, 0);
    EXPECT_FALSE(office::ChildRunning(hung));

    for (int print = 0; print < 2; ++print) {
        SCOPED_TRACE(print);
        printer.jobs.clear();
        EXPECT_EQ(MessageOf([&] { command.Run(Request()); }), "(no failure)");
        EXPECT_EQ(printer.jobs, expected.jobs);
    }
    ASSERT_FALSE(office::OfficesStartedHeadless().empty());
    EXPECT_NE(office::OfficesStartedHeadless().back(), hung);
    EndOfficeStartedHeadless();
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
    EXPECT_EQ(message, "LibreOffice ended while reading the rows of " + book_.string());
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

namespace css = ::com::sun::star;
using css::uno::Reference;
using Component = Reference<css::lang::XComponent>;

// The user's side of the office: documents opened and closed as a person (or a macro) does.
class UserSide {
  public:
    explicit UserSide(const OfficeOptions& options)
        : connection_(*office::TryConnect(options.pipeName)) {}
    Component Open(const fs::path& file) {
        return connection_.Desktop()->loadComponentFromURL(
            office::FileUrl(file.string()), "_blank", 0,
            office::Properties({{"Hidden", css::uno::Any(true)}}));
    }
    static void Close(const Component& document) {
        try {
            Reference<css::util::XCloseable>(document, css::uno::UNO_QUERY_THROW)->close(true);
        } catch (const css::uno::Exception&) {
            // Closed already.
        }
    }

  private:
    office::Connection connection_;
};

PrintRequest ActiveOf(PrintRequest request) {
    request.printActive = true;
    request.workbookPath.clear();
    return request;
}

// The user closes the workbook while an --active print reads it, at several moments: the print
// either read it whole before (and prints it) or ends with the message that names it, nothing
// sent; never a crash, never another workbook, never another message.
TEST_F(OfficeFailureTest, WorkbookClosedDuringTheReadEndsThePrintNamingIt) {
    testing::WorkbookFixture big;
    big.sheets[0] = testing::MixedSheet(20000, 8);
    const fs::path file = dir_ / "ledger.ods";
    testing::SaveWorkbook(office_, big, file);
    PrintRequest request = ActiveOf(Request());
    request.range.fincol = "H";
    request.range.finrow = 20000;
    request.lists = {{"6", "6", "6", "6", "6", "6", "6", "6"}, {}, {}, {}, {}};
    options_.callLimitSeconds = 60;
    const std::string closed = "The workbook " + file.string() + " was closed during the print";
    UserSide user(options_);
    int failed = 0;
    for (const int afterMs : {-1, 0, 30, 100, 250, 500}) {
        SCOPED_TRACE(afterMs);
        Component document = user.Open(file);
        RecordingPrinter printer;
        PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                             (dir_ / "ToPrint.txt").string(), text_);
        PrintProgress progress;
        std::atomic<bool> started{false};
        progress.rowsLaidOut = [&](int) {
            if (afterMs < 0 && !started.exchange(true)) {
                UserSide::Close(document);  // at the first row, before the second block
            }
        };
        auto closing = std::async(std::launch::async, [&] {
            if (afterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
                UserSide::Close(document);
            }
        });
        const std::string message = MessageOf([&] { command.Run(request, progress); });
        closing.get();
        if (message == "(no failure)") {
            EXPECT_GT(printer.jobs.size(), 10000u);  // the rows MixedSheet leaves visible
        } else if (afterMs == 0 && message == "No active workbook") {
            // Closed before the print looked for it.
        } else {
            ++failed;
            EXPECT_EQ(message, closed);
            EXPECT_TRUE(printer.jobs.empty());
        }
        UserSide::Close(document);
    }
    EXPECT_GE(failed, 1);  // at least the close at the first row comes before the read ends
    EXPECT_TRUE(office_.Running());
}

// A copy that a print loads from a file (here: of another print, held open) is never the active
// workbook, neither for the print nor for the window's tick; the user's workbook is.
TEST_F(OfficeFailureTest, CopyAnotherPrintLoadedIsNeverTheActiveWorkbook) {
    testing::WorkbookFixture other;
    other.sheets[0].cells = {FixtureCell::Text("A1", "other"), FixtureCell::Number("B1", 9)};
    const fs::path otherFile = dir_ / "other.ods";
    testing::SaveWorkbook(office_, other, otherFile);
    UserSide user(options_);
    Component own = user.Open(book_);

    auto loader = CreateOfficeApp(options_);
    auto copy = loader->AddWorkbook(otherFile.string());  // held, as a print in another process
    RecordingPrinter expected;
    PrintCommand([this] { return CreateOfficeApp(options_); }, expected,
                 (dir_ / "ToPrint.txt").string(), text_)
        .Run(Request());

    RecordingPrinter printer;
    PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                         (dir_ / "ToPrint.txt").string(), text_);
    EXPECT_EQ(MessageOf([&] { command.Run(ActiveOf(Request())); }), "(no failure)");
    EXPECT_EQ(printer.jobs, expected.jobs);
    const auto name = ActiveWorkbookName(options_);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->title, "book.ods");

    UserSide::Close(own);
    printer.jobs.clear();
    EXPECT_EQ(MessageOf([&] { command.Run(ActiveOf(Request())); }), "No active workbook");
    EXPECT_TRUE(printer.jobs.empty());
    const auto none = ActiveWorkbookName(options_);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->title, "");
    copy.reset();
    loader->Release();
}

// A load that takes longer than the limit prints while the office reports its progress: slow is
// not hung.
TEST_F(OfficeFailureTest, SlowLoadThatReportsProgressIsNoHang) {
    // A workbook the office takes seconds to load, made here from a text table (whose import
    // reports no progress; the workbook's load does). Its first rows are the book's.
    std::string table = "one,1\ntwo,2\n";
    for (int row = 3; row <= 250000; ++row) {
        table += "row " + std::to_string(row) + "," + std::to_string(row % 977) + ".25\n";
    }
    const fs::path text = dir_ / "big.csv";
    const fs::path file = dir_ / "big.ods";
    WriteAll(text, table);
    {
        UserSide user(options_);
        Component made = user.Open(text);
        Reference<css::frame::XStorable>(made, css::uno::UNO_QUERY_THROW)
            ->storeToURL(
                office::FileUrl(file.string()),
                office::Properties({{"FilterName", css::uno::Any(rtl::OUString("calc8"))}}));
        UserSide::Close(made);
    }
    PrintRequest request = Request();
    request.workbookPath = file.string();
    request.range.finrow = 2;
    options_.callLimitSeconds = 3;
    RecordingPrinter printer;
    PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                         (dir_ / "ToPrint.txt").string(), text_);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf([&] { command.Run(request); }), "(no failure)");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(printer.jobs.size(), 8u);
    EXPECT_EQ(printer.jobs[1], " one     1\r\n");
    EXPECT_EQ(printer.jobs[2], " two     2\r\n");
    EXPECT_TRUE(office_.Running());
    if (took < std::chrono::seconds(6)) {
        GTEST_SKIP() << "the print took only " << std::chrono::duration<double>(took).count()
                     << " s: too fast to show a limit of 3 s passing";
    }
}

// A stopped office still fails the load at the limit, progress or not.
TEST_F(OfficeFailureTest, StoppedOfficeStillFailsTheLoadAtTheLimit) {
    kill(-office_.Pid(), SIGSTOP);
    RecordingPrinter printer;
    PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                         (dir_ / "ToPrint.txt").string(), text_);
    const auto start = std::chrono::steady_clock::now();
    const std::string message = MessageOf([&] { command.Run(Request()); });
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(2 * options_.callLimitSeconds));
    EXPECT_NE(message.find("LibreOffice stopped answering"), std::string::npos) << message;
    EXPECT_TRUE(printer.jobs.empty());
    kill(-office_.Pid(), SIGCONT);
}

}  // namespace
}  // namespace rivarad
