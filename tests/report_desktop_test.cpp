// The print in the office a user works in: a LibreOffice with windows on a private X server
// (Xvfb with openbox). The active workbook printed and its window left minimized and shown, a
// file printed into that office read hidden and closed again, a text document in front of the
// workbook, a user's own office without a pipe taken over by the first print, a password-
// protected file refused without a dialog; and the workbook last opened in a headless office.
// Screenshots of the screen after the prints go to build/screenshots/.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codepage.h"
#include "end_to_end_book.h"
#include "office_app.h"
#include "office_uno.h"
#include "print_command.h"
#include "private_display.h"
#include "private_office.h"
#include "raw_printer.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
namespace css = ::com::sun::star;
using namespace std::chrono_literals;
using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using Component = Reference<css::lang::XComponent>;

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The test's own connections, kept while the test looks at an office: the bridge, and with it
// every object reached through it, goes when its last connection is let go.
// Never destroyed: a bridge disposed while the process exits, after the UNO runtime, crashes.
std::map<std::string, office::Connection>& connections =
    *new std::map<std::string, office::Connection>;

Reference<css::frame::XDesktop2> DesktopOf(const OfficeOptions& options) {
    auto& held = connections[options.pipeName];
    if (!held.Connected()) {
        auto connection = office::TryConnect(options.pipeName);
        if (!connection) {
            throw std::runtime_error("no office on " + options.pipeName);
        }
        held = std::move(*connection);
    }
    return held.Desktop();
}

// Opens a file in the office as a user does: the file itself, in a window of its own.
Component OpenAsUser(const OfficeOptions& options, const fs::path& file) {
    return DesktopOf(options)->loadComponentFromURL(office::FileUrl(file.string()), "_blank", 0,
                                                    {});
}

Reference<css::awt::XWindow2> WindowOf(const Component& document) {
    auto controller =
        Reference<css::frame::XModel>(document, UNO_QUERY_THROW)->getCurrentController();
    return Reference<css::awt::XWindow2>(controller->getFrame()->getContainerWindow(),
                                         UNO_QUERY_THROW);
}

bool Minimized(const Component& document) {
    return Reference<css::awt::XTopWindow2>(WindowOf(document), UNO_QUERY_THROW)->getIsMinimized();
}

void SetMinimized(const Component& document, bool minimized) {
    Reference<css::awt::XTopWindow2>(WindowOf(document), UNO_QUERY_THROW)
        ->setIsMinimized(minimized);
}

bool Modified(const Component& document) {
    return Reference<css::util::XModifiable>(document, UNO_QUERY_THROW)->isModified();
}

void CloseDocument(const Component& document) {
    if (document.is()) {
        try {
            Reference<css::util::XCloseable>(document, UNO_QUERY_THROW)->close(true);
        } catch (const css::uno::Exception&) {
            // Closed already.
        }
    }
}

// The spreadsheets open in the office.
std::vector<Component> Spreadsheets(const OfficeOptions& options) {
    std::vector<Component> found;
    auto components = DesktopOf(options)->getComponents()->createEnumeration();
    while (components->hasMoreElements()) {
        Reference<css::sheet::XSpreadsheetDocument> document(components->nextElement(), UNO_QUERY);
        if (document.is()) {
            found.emplace_back(document, UNO_QUERY);
        }
    }
    return found;
}

bool IsOpen(const OfficeOptions& options, const Component& document) {
    for (const auto& open : Spreadsheets(options)) {
        if (open == document) {
            return true;
        }
    }
    return false;
}

// Saves the screen into build/screenshots/ for a person to look at.
void Photograph(const testing::PrivateDisplay& display, const std::string& name) {
    std::this_thread::sleep_for(1s);  // the window manager's animation of a minimize ends
    const fs::path file = fs::path(RIVARAD_BUILD_DIR) / "screenshots" / (name + ".png");
    EXPECT_TRUE(display.Screenshot(file)) << file;
}

// Prints through the print command into memory, with the locale of the expected jobs.
class Printing {
  public:
    // officePid: the office, killed should a print never end.
    Printing(OfficeOptions options, pid_t officePid)
        : options_(std::move(options)), officePid_(officePid), converter_(CodePages{1251, 866}) {
        text_.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
        text_.codePages = &converter_;
    }

    // Runs one print; a print still running after the timeout (an office waiting on a dialog)
    // fails the test, and the office is killed so that the print ends instead of hanging.
    std::vector<std::string> Run(PrintRequest request, const fs::path& printFile) {
        RecordingPrinter printer;
        PrintCommand command([this] { return CreateOfficeApp(options_); }, printer,
                             printFile.string(), text_);
        auto running = std::async(std::launch::async, [&] { command.Run(request); });
        if (running.wait_for(120s) != std::future_status::ready) {
            ADD_FAILURE() << "the print did not end: the office waits for something";
            if (officePid_ > 0) {
                kill(-officePid_, SIGKILL);
            }
        }
        running.get();
        EXPECT_EQ(command.HeldApp(), nullptr);
        return printer.jobs;
    }

  private:
    OfficeOptions options_;
    pid_t officePid_;
    CodePageConverter converter_;
    TextContext text_;
};

PrintRequest ActiveRequest() {
    PrintRequest request = end_to_end::Request({});
    request.printActive = true;
    request.workbookPath.clear();
    return request;
}

class DesktopPrint : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!testing::PrivateDisplay::Available()) {
            return;
        }
        // The office's own X11 toolkit, whatever desktop the machine otherwise has.
        setenv("SAL_USE_VCLPLUGIN", "gen", 1);
        display_ = new testing::PrivateDisplay();
        office_ = new testing::PrivateOffice(true);
    }
    static void TearDownTestSuite() {
        connections.clear();
        delete office_;
        office_ = nullptr;
        delete display_;
        display_ = nullptr;
        unsetenv("SAL_USE_VCLPLUGIN");  // a headless office refuses the X11 toolkit
    }

    void SetUp() override {
        if (!testing::PrivateDisplay::Available()) {
            GTEST_SKIP() << "Xvfb is not installed (./dev test installs it): no display to test "
                            "the windowed office on";
        }
        ASSERT_NE(office_, nullptr) << "the private display or the windowed office did not start";
        book_ = dir_ / "Книга.xls";
        testing::SaveWorkbook(*office_, end_to_end::Fixture(), book_);
    }

    void TearDown() override {
        for (auto& document : opened_) {
            CloseDocument(document);
        }
    }

    const OfficeOptions& Options() const { return office_->Options(); }

    // The workbook as the user has it open: the file itself, in a window of its own.
    Component OpenBook() {
        Component book = OpenAsUser(Options(), book_);
        opened_.push_back(book);
        EXPECT_TRUE(WaitUntil([&] { return WindowOf(book)->isVisible(); }));
        return book;
    }

    static testing::PrivateDisplay* display_;
    static testing::PrivateOffice* office_;
    testing::TempDir dir_;
    fs::path book_;
    std::vector<Component> opened_;
};

testing::PrivateDisplay* DesktopPrint::display_ = nullptr;
testing::PrivateOffice* DesktopPrint::office_ = nullptr;

// A workbook the user has open is printed as it stands, normal or minimized when the print
// starts, and ends minimized and shown, unchanged and open, the office still running.
TEST_F(DesktopPrint, ActiveWorkbookEndsMinimizedShownAndUnchanged) {
    for (const bool startMinimized : {false, true}) {
        SCOPED_TRACE(startMinimized ? "minimized at the start" : "normal at the start");
        Component book = OpenBook();
        if (startMinimized) {
            SetMinimized(book, true);
            ASSERT_TRUE(WaitUntil([&] { return Minimized(book); }));
        }
        EXPECT_EQ(Printing(Options(), office_->Pid()).Run(ActiveRequest(), dir_ / "ToPrint.txt"),
                  end_to_end::ExpectedJobs());

        EXPECT_TRUE(IsOpen(Options(), book));
        EXPECT_FALSE(Modified(book));
        EXPECT_TRUE(WindowOf(book)->isVisible());
        EXPECT_TRUE(WaitUntil([&] { return Minimized(book); }));
        EXPECT_TRUE(office_->Running());
        Photograph(*display_, startMinimized ? "active-print-from-minimized" : "active-print");
        CloseDocument(book);
    }
}

// A print that fails while the rows are read leaves the user's workbook open, unchanged and
// shown (minimized, as after a print), not hidden and frozen in the office.
TEST_F(DesktopPrint, FailedPrintLeavesTheWorkbookShown) {
    Component book = OpenBook();
    PrintRequest request = ActiveRequest();
    request.range.startrow = 0;  // the sheet has no row 0
    EXPECT_THROW(Printing(Options(), office_->Pid()).Run(request, dir_ / "ToPrint.txt"),
                 std::runtime_error);
    EXPECT_TRUE(IsOpen(Options(), book));
    EXPECT_FALSE(Modified(book));
    EXPECT_TRUE(WindowOf(book)->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return Minimized(book); }));
    Photograph(*display_, "failed-active-print");
    CloseDocument(book);
}

// The titles of the windows mapped on the screen at any time while f runs, sampled every 50 ms.
std::set<std::string> MappedWhile(const testing::PrivateDisplay& display,
                                  const std::function<void()>& f) {
    std::set<std::string> seen;
    std::atomic<bool> done{false};
    auto sampling = std::async(std::launch::async, [&] {
        while (!done) {
            for (const auto& title : display.VisibleWindowTitles()) {
                seen.insert(title);
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    try {
        f();
    } catch (...) {
        done = true;
        sampling.get();
        throw;
    }
    done = true;
    sampling.get();
    return seen;
}

// A file printed in a visible office is read hidden and closed after its print: nothing of it
// is ever mapped on the screen, no workbook is left behind (the file's own name open as the
// user's workbook, in front or minimized, included), and the user's workbook stays exactly as
// it was, not minimized, not hidden.
TEST_F(DesktopPrint, FileIsReadHiddenAndClosedAfterItsPrint) {
    Component own = OpenBook();
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "the user's workbook minimized" : "the user's workbook in front");
        SetMinimized(own, minimized);
        ASSERT_TRUE(WaitUntil([&] { return Minimized(own) == minimized; }));
        std::this_thread::sleep_for(1s);
        const auto before = Spreadsheets(Options());
        const auto titlesBefore = display_->VisibleWindowTitles();
        const std::set<std::string> allowed(titlesBefore.begin(), titlesBefore.end());
        const std::set<std::string> seen = MappedWhile(*display_, [&] {
            for (int print = 0; print < 3; ++print) {
                EXPECT_EQ(Printing(Options(), office_->Pid())
                              .Run(end_to_end::Request(book_), dir_ / "ToPrint.txt"),
                          end_to_end::ExpectedJobs());
            }
        });
        for (const auto& title : seen) {
            EXPECT_TRUE(allowed.contains(title)) << "mapped during the print: " << title;
        }
        EXPECT_EQ(Spreadsheets(Options()).size(), before.size());
        EXPECT_TRUE(IsOpen(Options(), own));
        EXPECT_TRUE(WindowOf(own)->isVisible());
        EXPECT_EQ(Minimized(own), minimized);
        EXPECT_FALSE(Modified(own));
        Photograph(*display_, minimized ? "file-print-behind-minimized" : "file-print-behind");
    }
}

// A failed print of a file leaves nothing of it in the office: a damaged file's load and a
// range the sheet does not have end with their messages, no workbook and no window stays.
TEST_F(DesktopPrint, FailedFilePrintLeavesNoWindow) {
    const fs::path damaged = dir_ / "damaged.ods";
    const std::string whole = testing::ReadAll(book_);
    std::ofstream(damaged, std::ios::binary) << whole.substr(0, whole.size() / 2);
    PrintRequest badRange = end_to_end::Request(book_);
    badRange.range.startrow = 0;
    const auto before = Spreadsheets(Options()).size();
    const auto titlesBefore = display_->VisibleWindowTitles();
    for (const PrintRequest& request : {end_to_end::Request(damaged), badRange}) {
        SCOPED_TRACE(request.workbookPath);
        EXPECT_THROW(Printing(Options(), office_->Pid()).Run(request, dir_ / "ToPrint.txt"),
                     std::runtime_error);
        EXPECT_EQ(Spreadsheets(Options()).size(), before);
        EXPECT_TRUE(WaitUntil([&] { return display_->VisibleWindowTitles() == titlesBefore; }))
            << ::testing::PrintToString(display_->VisibleWindowTitles());
    }
}

// The user closes the workbook in the office's window while the print reads it: the print ends
// with the message that names it, nothing sent, and the next print works.
TEST_F(DesktopPrint, WorkbookClosedInItsWindowDuringTheRead) {
    testing::WorkbookFixture big;
    big.sheets[0] = testing::MixedSheet(12000, 4);
    const fs::path file = dir_ / "ledger.ods";
    testing::SaveWorkbook(*office_, big, file);
    Component book = OpenAsUser(Options(), file);
    opened_.push_back(book);
    ASSERT_TRUE(WaitUntil([&] { return WindowOf(book)->isVisible(); }));
    PrintRequest request = ActiveRequest();
    request.range.fincol = "D";
    request.range.finrow = 12000;
    request.range.tabstart = 1;
    request.lists = {{"6", "6", "6", "6"}, {}, {}, {}, {}};
    CodePageConverter converter(CodePages{1251, 866});
    TextContext text;
    text.codePages = &converter;
    RecordingPrinter printer;
    PrintCommand command([this] { return CreateOfficeApp(Options()); }, printer,
                         (dir_ / "ToPrint.txt").string(), text);
    PrintProgress progress;
    bool closed = false;
    progress.rowsLaidOut = [&](int) {
        if (!closed) {
            closed = true;
            CloseDocument(book);
        }
    };
    EXPECT_EQ(MessageOf([&] { command.Run(request, progress); }),
              "The workbook " + file.string() + " was closed during the print");
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_TRUE(office_->Running());
    OpenBook();
    EXPECT_EQ(Printing(Options(), office_->Pid()).Run(ActiveRequest(), dir_ / "ToPrint.txt"),
              end_to_end::ExpectedJobs());
}

// A text document in front of the workbook hides nothing: the workbook is the one printed, and
// the text document stays as it was.
TEST_F(DesktopPrint, TextDocumentInFrontOfTheWorkbook) {
    Component book = OpenBook();
    Component text =
        DesktopOf(Options())->loadComponentFromURL("private:factory/swriter", "_blank", 0, {});
    opened_.push_back(text);
    ASSERT_TRUE(WaitUntil([&] {
        return Reference<css::text::XTextDocument>(DesktopOf(Options())->getCurrentComponent(),
                                                   UNO_QUERY)
            .is();
    }));

    EXPECT_EQ(Printing(Options(), office_->Pid()).Run(ActiveRequest(), dir_ / "ToPrint.txt"),
              end_to_end::ExpectedJobs());
    EXPECT_TRUE(WindowOf(book)->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return Minimized(book); }));
    EXPECT_TRUE(WindowOf(text)->isVisible());
    EXPECT_FALSE(Minimized(text));
    Photograph(*display_, "active-print-behind-text");
}

// Files that would have the office ask a person something: a password-protected file and a
// damaged one fail with a message naming them, a text file is read with the proposed import
// options; no dialog is left on the screen.
TEST_F(DesktopPrint, FilesThatWouldAskAPersonNeverOpenADialog) {
    const fs::path locked = dir_ / "locked.ods";
    const fs::path damaged = dir_ / "damaged.xlsx";
    const fs::path text = dir_ / "list.csv";
    {
        Component document = OpenAsUser(Options(), book_);
        Reference<css::frame::XStorable>(document, UNO_QUERY_THROW)
            ->storeToURL(office::FileUrl(locked.string()),
                         office::Properties({{"FilterName", Any(rtl::OUString("calc8"))},
                                             {"Password", Any(rtl::OUString("secret"))}}));
        CloseDocument(document);
    }
    testing::SaveWorkbook(*office_, end_to_end::Fixture(), damaged);
    const std::string whole = testing::ReadAll(damaged);
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
    std::ofstream(text, std::ios::binary) << "Чай,12,3.5\nСахар,0.5,-2.25\n";

    struct Case {
        fs::path file;
        const char* failure;  // a text of the message, or nullptr: it prints
    };
    const std::vector<Case> cases = {
        {locked, "password"},
        {damaged, ""},
        {text, nullptr},
    };
    const auto windowsBefore = display_->VisibleWindowTitles();
    for (const auto& [file, failure] : cases) {
        SCOPED_TRACE(file.filename().string());
        std::string message = "(no failure)";
        std::vector<std::string> jobs;
        try {
            jobs = Printing(Options(), office_->Pid())
                       .Run(end_to_end::Request(file), dir_ / "ToPrint.txt");
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        if (failure != nullptr) {
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(failure), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "(no failure)");
            ASSERT_GE(jobs.size(), 3u);
            EXPECT_NE(jobs[1].find("12"), std::string::npos) << jobs[1];
        }
        // Nothing of the file is left on the screen.
        EXPECT_TRUE(WaitUntil([&] { return display_->VisibleWindowTitles() == windowsBefore; }))
            << ::testing::PrintToString(display_->VisibleWindowTitles());
        EXPECT_TRUE(office::TryConnect(Options().pipeName).has_value());
    }
    Photograph(*display_, "files-refused-without-dialog");
    EXPECT_TRUE(Spreadsheets(Options()).empty());
}

std::string Describe(const css::awt::Rectangle& r) {
    return std::to_string(r.X) + "," + std::to_string(r.Y) + " " + std::to_string(r.Width) + "x" +
           std::to_string(r.Height);
}

// The user's window at a place of its own comes back there when the user restores it from the
// minimized state the print leaves it in: the print never takes it off the screen.
TEST_F(DesktopPrint, PrintedWindowComesBackAtItsPlace) {
    Component book = OpenBook();
    Reference<css::awt::XTopWindow2> top(WindowOf(book), UNO_QUERY_THROW);
    const auto settled = [&] {
        std::this_thread::sleep_for(1s);  // the window manager places the window
        return WindowOf(book)->getPosSize();
    };
    for (const css::awt::Rectangle place : {css::awt::Rectangle(70, 60, 520, 360)}) {
        SCOPED_TRACE(Describe(place));
        top->setIsMaximized(false);  // the office opens it maximized
        ASSERT_TRUE(WaitUntil([&] { return !top->getIsMaximized(); }));
        WindowOf(book)->setPosSize(place.X, place.Y, place.Width, place.Height,
                                   css::awt::PosSize::POSSIZE);
        const css::awt::Rectangle before = settled();
        EXPECT_EQ(Printing(Options(), office_->Pid()).Run(ActiveRequest(), dir_ / "ToPrint.txt"),
                  end_to_end::ExpectedJobs());
        ASSERT_TRUE(WaitUntil([&] { return Minimized(book); }));
        // The user brings it back through the window manager, as a click on its task would.
        const testing::RunResult activated = testing::RunProgram(
            {"xdotool", "search", "--name", book_.filename().string(), "windowactivate"});
        EXPECT_EQ(activated.status, 0) << activated.out;
        ASSERT_TRUE(WaitUntil([&] { return !Minimized(book); }));
        EXPECT_FALSE(top->getIsMaximized());
        const css::awt::Rectangle after = settled();
        EXPECT_EQ(Describe(after), Describe(before));
        EXPECT_FALSE(Modified(book));
        Photograph(*display_, "print-restores-place-" + std::to_string(place.X));
    }
}

// The user's maximized window is maximized again, at the same place and size, when it is
// restored from the minimized state the print leaves it in: by the window manager (a click on
// its task, or the window mapped again), through the office (a macro), or by the next print,
// which also leaves it minimized.
TEST_F(DesktopPrint, PrintedMaximizedWindowComesBackMaximized) {
    Component book = OpenBook();
    Reference<css::awt::XTopWindow2> top(WindowOf(book), UNO_QUERY_THROW);
    const auto settled = [&] {
        std::this_thread::sleep_for(1s);  // the window manager places the window
        return WindowOf(book)->getPosSize();
    };
    const std::string title = book_.filename().string();
    const auto windowManager = [&](const char* command) {
        const testing::RunResult done =
            testing::RunProgram({"xdotool", "search", "--name", title, command});
        EXPECT_EQ(done.status, 0) << done.out;
    };
    const auto print = [&] {
        EXPECT_EQ(Printing(Options(), office_->Pid()).Run(ActiveRequest(), dir_ / "ToPrint.txt"),
                  end_to_end::ExpectedJobs());
        ASSERT_TRUE(WaitUntil([&] { return Minimized(book); }));
    };
    struct Case {
        const char* name;
        std::function<void()> restore;
    };
    const std::vector<Case> cases = {
        {"activated", [&] { windowManager("windowactivate"); }},
        {"mapped", [&] { windowManager("windowmap"); }},
        {"office", [&] { top->setIsMinimized(false); }},
        {"next-print",
         [&] {
             print();
             windowManager("windowactivate");
         }},
    };
    for (const auto& [name, restore] : cases) {
        SCOPED_TRACE(name);
        if (!top->getIsMaximized()) {
            top->setIsMaximized(true);
        }
        ASSERT_TRUE(WaitUntil([&] { return top->getIsMaximized(); }));
        const css::awt::Rectangle before = settled();
        print();
        restore();
        ASSERT_TRUE(WaitUntil([&] { return !Minimized(book); }));
        const css::awt::Rectangle after = settled();
        EXPECT_TRUE(top->getIsMaximized());
        EXPECT_EQ(Describe(after), Describe(before));
        EXPECT_TRUE(display_->WaitForWindow(title, 5s));
        EXPECT_FALSE(Modified(book));
        Photograph(*display_, std::string("print-restores-maximized-") + name);
    }
}

// An office with windows that Rivarad started itself: three prints of a file leave no workbook
// (no untitled frame) there, and closing the window ends the office, which holds nothing of the
// user's; with a workbook the user opened there, it stays.
TEST_F(DesktopPrint, OwnOfficeKeepsNoCopyAndEndsWithTheWindow) {
    testing::TempDir profile;
    OfficeOptions own;
    own.pipeName = "rivarad-own-" + std::to_string(getpid());
    own.userInstallation = office::Utf8(office::FileUrl((profile / "profile").string()));
    own.startTimeoutSeconds = 120;
    const PrintRequest request = end_to_end::Request(book_);

    Printing printing(own, 0);
    for (int print = 0; print < 3; ++print) {
        EXPECT_EQ(printing.Run(request, dir_ / "ToPrint.txt"), end_to_end::ExpectedJobs());
    }
    const std::vector<pid_t> started = OfficesStartedWithWindows();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(Spreadsheets(own).empty());
    Photograph(*display_, "own-office-after-three-prints");
    connections.erase(own.pipeName);
    EndOfficeStartedWithWindows();
    EXPECT_TRUE(WaitUntil([&] { return !office::ChildRunning(started[0]); }, 60s));
    EXPECT_FALSE(office::TryConnect(own.pipeName).has_value());

    // Started again by the next print; the user opens a workbook there, which keeps it.
    EXPECT_EQ(printing.Run(request, dir_ / "ToPrint.txt"), end_to_end::ExpectedJobs());
    EXPECT_TRUE(Spreadsheets(own).empty());
    const Component users = OpenAsUser(own, book_);
    EXPECT_EQ(printing.Run(request, dir_ / "ToPrint.txt"), end_to_end::ExpectedJobs());
    EXPECT_EQ(Spreadsheets(own).size(), 1u);
    const std::vector<pid_t> again = OfficesStartedWithWindows();
    ASSERT_EQ(again.size(), 1u);
    EndOfficeStartedWithWindows();
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(office::ChildRunning(again[0]));
    CloseDocument(users);
    connections.erase(own.pipeName);
    office::TerminateOffice(own.pipeName, again[0]);
}

// A LibreOffice the user started in the ordinary way, without a pipe.
class UserOffice {
  public:
    UserOffice(const fs::path& profile, const fs::path& book) {
        options_.pipeName = "rivarad-user-" + std::to_string(getpid());
        options_.userInstallation = office::Utf8(office::FileUrl(profile.string()));
        pid_ = office::SpawnSoffice(options_, {"--norestore", "--nologo", book.string()});
    }
    ~UserOffice() {
        connections.erase(options_.pipeName);
        if (pid_ > 0) {
            office::TerminateOffice(options_.pipeName, pid_);
        }
    }
    const OfficeOptions& Options() const { return options_; }
    pid_t Pid() const { return pid_; }

  private:
    OfficeOptions options_;
    pid_t pid_ = 0;
};

// The first print makes the user's office listen on the pipe and prints its workbook; the
// office and the workbook stay, and the next connect finds the office on the pipe.
TEST_F(DesktopPrint, UsersOwnOfficeIsTakenOverByTheFirstPrint) {
    testing::TempDir profile;
    UserOffice user(profile / "profile", book_);
    ASSERT_TRUE(display_->WaitForWindow(book_.filename().string(), 120s))
        << "the user's office did not show the workbook";
    ASSERT_FALSE(office::TryConnect(user.Options().pipeName).has_value());

    EXPECT_EQ(Printing(user.Options(), user.Pid()).Run(ActiveRequest(), dir_ / "ToPrint.txt"),
              end_to_end::ExpectedJobs());
    EXPECT_TRUE(office::ChildRunning(user.Pid()));
    const auto open = Spreadsheets(user.Options());
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(office::Utf8(Reference<css::frame::XModel>(open[0], UNO_QUERY_THROW)->getURL()),
              office::Utf8(office::FileUrl(book_.string())));
    EXPECT_FALSE(Modified(open[0]));
    EXPECT_TRUE(WaitUntil([&] { return Minimized(open[0]); }));
    Photograph(*display_, "users-office-taken-over");

    EndOfficeStartedHeadless();
    EXPECT_TRUE(office::ChildRunning(user.Pid()));
}

// A headless office has no current document: the workbook loaded there last is the active one.
TEST(HeadlessOffice, ActiveWorkbookIsTheOneLoadedLast) {
    unsetenv("DISPLAY");  // the office is headless, and so is this process's view of it
    auto& office = testing::PrivateOffice::Shared();
    testing::TempDir dir;
    const fs::path file = dir / "book.ods";
    testing::SaveWorkbook(office, end_to_end::Fixture(), file);
    auto desktop = DesktopOf(office.Options());
    ASSERT_FALSE(desktop->getCurrentComponent().is());
    Component first = desktop->loadComponentFromURL(office::FileUrl(file.string()), "_blank", 0,
                                                    office::Properties({{"Hidden", Any(true)}}));
    Component last = desktop->loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                   office::Properties({{"Hidden", Any(true)}}));

    // The empty workbook loaded last is the one printed; once it is closed, the other one.
    Printing printing(office.Options(), office.Pid());
    EXPECT_NE(printing.Run(ActiveRequest(), dir / "ToPrint.txt"), end_to_end::ExpectedJobs());
    CloseDocument(last);
    EXPECT_EQ(printing.Run(ActiveRequest(), dir / "ToPrint.txt"), end_to_end::ExpectedJobs());
    EXPECT_TRUE(IsOpen(office.Options(), first));
    CloseDocument(first);
    auto app = CreateOfficeApp(office.Options());
    EXPECT_EQ(app->ActiveWorkbook(), nullptr);
    app->Release();
    connections.clear();
}

// A headless office refuses a password-protected file with the same message as a visible one.
TEST(HeadlessOffice, PasswordProtectedFileFailsWithAMessage) {
    unsetenv("DISPLAY");
    auto& office = testing::PrivateOffice::Shared();
    testing::TempDir dir;
    const fs::path book = dir / "book.ods";
    const fs::path locked = dir / "locked.ods";
    testing::SaveWorkbook(office, end_to_end::Fixture(), book);
    Component document = DesktopOf(office.Options())
                             ->loadComponentFromURL(office::FileUrl(book.string()), "_blank", 0,
                                                    office::Properties({{"Hidden", Any(true)}}));
    Reference<css::frame::XStorable>(document, UNO_QUERY_THROW)
        ->storeToURL(office::FileUrl(locked.string()),
                     office::Properties({{"FilterName", Any(rtl::OUString("calc8"))},
                                         {"Password", Any(rtl::OUString("secret"))}}));
    CloseDocument(document);

    auto app = CreateOfficeApp(office.Options());
    const std::string message = [&] {
        try {
            app->AddWorkbook(locked.string());
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("(no failure)");
    }();
    EXPECT_EQ(message,
              "Cannot open " + locked.string() + ": the workbook is protected by a password");
    EXPECT_EQ(app->WorkbookCount(), 0);
    app->Release();
    connections.clear();
}

}  // namespace
}  // namespace rivarad
