// The window's print of the workbook open in a LibreOffice with windows, on a private X server
// (Xvfb with openbox) and Qt's X11 platform: "Файл уже открыт и активен" ticked, "Печать"
// clicked; the printer gets the expected jobs, the workbook's window ends minimized and shown,
// and Rivarad's window is the active one. Pictures of the screen and of the window go to
// build/screenshots/.

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "end_to_end_book.h"
#include "main_form.h"
#include "message_box.h"
#include "office_app.h"
#include "office_uno.h"
#include "private_display.h"
#include "private_office.h"
#include "raw_printer.h"
#include "startup.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
namespace css = ::com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

// The end-to-end profile as the stored profile of sheet 1.
const char* const kRegistry =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\n"
    "\"startcol\"=\"A\"\n"
    "\"fincol\"=\"C\"\n"
    "\"startrow\"=dword:00000001\n"
    "\"finrow\"=dword:00000006\n"
    "\"tabstart\"=dword:00000002\n"
    "\"colswidth\"=\"10,6,9\"\n"
    "\"horlines\"=\"2,3,6\"\n"
    "\"horspaces\"=\"6\"\n"
    "\"commas\"=\"0,1,2\"\n";

// Goes from the document to its current controller, then its frame, then the frame's container
// window. Each UNO_QUERY_THROW raises an exception when the object lacks the interface, so a
// caller gets a usable window or a failed test, never an empty reference from the query.
Reference<css::awt::XTopWindow2> WindowOf(const Reference<css::lang::XComponent>& document) {
    auto controller =
        Reference<css::frame::XModel>(document, UNO_QUERY_THROW)->getCurrentController();
    return Reference<css::awt::XTopWindow2>(controller->getFrame()->getContainerWindow(),
                                            UNO_QUERY_THROW);
}

TEST(DesktopWindow, PrintsTheOpenWorkbookAndComesToTheFront) {
    if (!testing::PrivateDisplay::Available()) {
        GTEST_SKIP() << "Xvfb is not installed (./dev test installs it): no display to test the "
                        "window against a windowed office on";
    }
    // Set before the office is started, because a process takes its environment from its parent at
    // the start; "gen" selects LibreOffice's plain X11 backend. The display is declared before the
    // office, so on leaving the test the office is destroyed first, while its screen still exists.
    setenv("SAL_USE_VCLPLUGIN", "gen", 1);
    testing::PrivateDisplay display;
    testing::PrivateOffice office(true);
    testing::TempDir dir;
    const fs::path book = dir / "Книга.xls";
    testing::SaveWorkbook(office, end_to_end::Fixture(), book);
    auto connection = office::TryConnect(office.Options().pipeName);
    ASSERT_TRUE(connection.has_value());
    // Two workbooks open, the one the user works in last.
    const fs::path other = dir / "Второй.ods";
    // Both workbooks hold the same fixture, so the printed jobs cannot tell which one was taken.
    // The label's text and the minimized window are what tell them apart.
    testing::SaveWorkbook(office, end_to_end::Fixture(), other);
    auto second = connection->Desktop()->loadComponentFromURL(office::FileUrl(other.string()),
                                                              "_blank", 0, {});
    // Waiting for this window before loading the next workbook fixes the order in which they
    // appear: Книга.xls comes up last and is the one expected as active.
    ASSERT_TRUE(display.WaitForWindow("Второй.ods", std::chrono::seconds(60)));
    auto document = connection->Desktop()->loadComponentFromURL(office::FileUrl(book.string()),
                                                                "_blank", 0, {});
    ASSERT_TRUE(display.WaitForWindow("Книга.xls", std::chrono::seconds(60)));

    // Qt reads this variable while QApplication is constructed, so it has to be set before that.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // QApplication keeps references to argc and argv, so they are locals of the test that outlive
    // it, and argv ends with a null pointer as main's does.
    int argc = 1;
    char name[] = "rivarad-test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    PrepareApplication();
    std::vector<std::string> messages;
    // Collects the texts in place of showing boxes, which would wait for a user. The lambda refers
    // to the local vector, so it is replaced at the end of the test, before the vector goes.
    SetMessageShower(
        [&](MessageKind, const QString& text) { messages.push_back(text.toStdString()); });

    fs::create_directories(dir / "config");
    testing::WriteAll(dir / "config" / "Rivarad.reg", kRegistry);
    CodePageConverter converter(CodePages{1251, 866});
    RecordingPrinter printer;
    MainFormParts parts;
    const OfficeOptions options = office.Options();
    // The options are captured by value, so these callables do not depend on the local they were
    // made from.
    parts.makeApp = [options] { return CreateOfficeApp(options); };
    parts.activeBook = [options] { return ActiveWorkbookName(options); };
    parts.printer = &printer;
    parts.registryPath = (dir / "config" / "Rivarad.reg").string();
    parts.printFilePath = (dir / "ToPrint.txt").string();
    parts.text.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
    parts.text.codePages = &converter;
    const QString previousDirectory = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.Path().string()));
    std::unique_ptr<TMainForm> form = OpenMainWindow(std::move(parts));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    auto* label = form->findChild<QLabel*>("ActiveBook");
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisible());
    form->findChild<QCheckBox*>("cbFActive")->setChecked(true);
    // Builds the expected text through the form's own tr, so the comparison holds in whichever
    // language is installed.
    const auto named = [](const char* title) {
        return TMainForm::tr("To be printed: %1, sheet %2")
            .arg(QString::fromUtf8(title), QStringLiteral("Sheet1"));
    };
    // Checked without running the event loop: setChecked emits its signal directly, so the label
    // is already up to date when the call returns.
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), named("Книга.xls"));
    // click() runs the handler before it returns, so the messages and jobs can be compared at
    // once. The window states pass through the window manager and are polled below.
    form->findChild<QAbstractButton*>("SpeedButton2")->click();

    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(printer.jobs, end_to_end::ExpectedJobs());
    // Asks the office anew on each poll, while qWaitFor keeps this window's events running; it
    // gives up after 20 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowOf(document)->getIsMinimized(); }, 20000));
    // Tells a minimized window from a hidden one: the user must still be able to bring the
    // workbook back.
    EXPECT_TRUE(Reference<css::awt::XWindow2>(WindowOf(document), UNO_QUERY_THROW)->isVisible());
    // Printing must not leave the workbook marked as changed, or closing it would ask the user
    // about saving.
    EXPECT_FALSE(Reference<css::util::XModifiable>(document, UNO_QUERY_THROW)->isModified());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isActiveWindow(); }, 20000));

    QTest::qWait(1000);  // the window manager's animation of the minimize ends
    const fs::path shots = fs::path(RIVARAD_BUILD_DIR) / "screenshots";
    EXPECT_TRUE(display.Screenshot(shots / "window-print-active.png"));
    fs::create_directories(shots);
    EXPECT_TRUE(
        form->grab().save(QString::fromStdString((shots / "window-after-print.png").string())));

    // A minimized workbook is still the one named after the print.
    EXPECT_EQ(label->text(), named("Книга.xls"));

    // The tick asks again: with the printed workbook closed, the other one; with none, none.
    Reference<css::util::XCloseable>(document, UNO_QUERY_THROW)->close(true);
    // The box has to be cleared first: setChecked(true) on a box already ticked emits no signal,
    // so the active workbook would not be asked for again.
    form->findChild<QCheckBox*>("cbFActive")->setChecked(false);
    EXPECT_FALSE(label->isVisible());
    form->findChild<QCheckBox*>("cbFActive")->setChecked(true);
    EXPECT_EQ(label->text(), named("Второй.ods"));
    EXPECT_TRUE(form->grab().save(
        QString::fromStdString((shots / "window-names-the-active-workbook.png").string())));
    Reference<css::util::XCloseable>(second, UNO_QUERY_THROW)->close(true);
    form->findChild<QCheckBox*>("cbFActive")->setChecked(false);
    form->findChild<QCheckBox*>("cbFActive")->setChecked(true);
    EXPECT_EQ(label->text(), TMainForm::tr("No workbook is open"));
    // No office on the pipe: none is started for the question.
    OfficeOptions nobody = options;
    // Changes a copy, so the name has a suffix that no office of this test listens on.
    nobody.pipeName += "-nobody";
    EXPECT_FALSE(ActiveWorkbookName(nobody).has_value());
    // Connecting still fails after the question, which shows that asking did not start an office
    // on that pipe.
    EXPECT_FALSE(office::TryConnect(nobody.pipeName).has_value());

    // The window goes first, while the printer, the converter and the message collector it works
    // with still exist; the current directory is then restored while the temporary one is still
    // there.
    form.reset();
    SetMessageShower({});
    QDir::setCurrent(previousDirectory);
    connection.reset();
}

// A hung office through the window, for an office Rivarad started with windows and for the
// user's own: the box comes within the limit it states plus the ending's grace, names the file
// and the step and says what became of the office; the window lives on, and once the office runs
// again (or afresh) the next two prints work, for a file and for the active workbook.
TEST(DesktopWindow, HungOfficeIsEndedNamedAndSurvived) {
    if (!testing::PrivateDisplay::Available()) {
        GTEST_SKIP() << "Xvfb is not installed (./dev test installs it): no display to test the "
                        "window against a windowed office on";
    }
    // Needed by both offices: the private one started just below and the one that the first print
    // starts later.
    setenv("SAL_USE_VCLPLUGIN", "gen", 1);
    testing::PrivateDisplay display;
    testing::PrivateOffice users(true);
    testing::TempDir dir;
    const fs::path book = dir / "Книга.xls";
    testing::SaveWorkbook(users, end_to_end::Fixture(), book);

    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "rivarad-test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    PrepareApplication();
    std::vector<std::string> messages;
    SetMessageShower(
        [&](MessageKind, const QString& text) { messages.push_back(text.toStdString()); });
    fs::create_directories(dir / "config");
    testing::WriteAll(dir / "config" / "Rivarad.reg", kRegistry);
    CodePageConverter converter(CodePages{1251, 866});
    const QString previousDirectory = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.Path().string()));

    OfficeOptions own;
    // The process id keeps two runs of the test at the same time from meeting on one pipe.
    own.pipeName = "rivarad-window-hung-" + std::to_string(getpid());
    // A profile of its own makes this a separate process; LibreOffice hands a second start on the
    // same profile over to the instance already running.
    own.userInstallation = office::Utf8(office::FileUrl((dir / "profile").string()));
    own.startTimeoutSeconds = 120;
    // The same 5 s stand in the expected message and in the time bound below, so the three change
    // together.
    own.callLimitSeconds = 5;
    OfficeOptions user = users.Options();
    user.callLimitSeconds = 5;
    struct Case {
        const char* name;
        OfficeOptions options;
        bool rivaradStarted;
    };
    for (const Case& c : {Case{"started by Rivarad", own, true}, Case{"the user's", user, false}}) {
        SCOPED_TRACE(c.name);
        RecordingPrinter printer;
        MainFormParts parts;
        const OfficeOptions options = c.options;
        parts.makeApp = [options] { return CreateOfficeApp(options); };
        parts.activeBook = [options] { return ActiveWorkbookName(options); };
        parts.printer = &printer;
        parts.registryPath = (dir / "config" / "Rivarad.reg").string();
        parts.printFilePath = (dir / "ToPrint.txt").string();
        parts.text.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
        parts.text.codePages = &converter;
        std::unique_ptr<TMainForm> form = OpenMainWindow(std::move(parts));
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        auto* fileName = form->findChild<QLineEdit*>("Edit1");
        auto* active = form->findChild<QCheckBox*>("cbFActive");
        auto* print = form->findChild<QAbstractButton*>("SpeedButton2");
        // Clears the tick so that the typed file is printed, not the active workbook, and empties
        // the jobs and messages so that each check sees the results of this click alone.
        const auto printFile = [&] {
            active->setChecked(false);
            fileName->setText(QString::fromStdString(book.filename().string()));
            printer.jobs.clear();
            messages.clear();
            print->click();
        };

        // A first print starts (or finds) the office.
        printFile();
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(printer.jobs, end_to_end::ExpectedJobs());
        // Read only after the first print, since Rivarad's office does not exist before it. With
        // an empty list at(0) throws, so no signal is sent to a wrong process.
        const pid_t officePid = c.rivaradStarted ? OfficesStartedWithWindows().at(0) : users.Pid();

        // The negative id signals the whole process group. A stopped process stays alive and keeps
        // its pipe but answers nothing, which is a hang and not a crash.
        kill(-officePid, SIGSTOP);
        const auto start = std::chrono::steady_clock::now();
        printFile();
        const auto took = std::chrono::steady_clock::now() - start;
        // An ASSERT, because messages[0] is read next.
        ASSERT_EQ(messages.size(), 1u);
        const std::string& message = messages[0];
        // Only the bare file name was typed, yet the message must give the full path.
        EXPECT_NE(message.find("LibreOffice stopped answering while connecting to print " +
                               book.string() + ": a call got no answer within 5 s."),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.rivaradStarted
                                   ? "Rivarad ended that office; the next print starts a new one"
                                   : "It was not started by Rivarad and is left running"),
                  std::string::npos)
            << message;
        // The bound is 14 s for the whole click: 5 s for the call limit and 9 s for what follows
        // it.
        EXPECT_LT(took, std::chrono::seconds(5 + 5 + 4));
        EXPECT_TRUE(printer.jobs.empty());
        // Signal 0 sends nothing and only asks whether the process exists. An ended child that
        // nobody has waited for still answers it, so for Rivarad's office this also requires that
        // the child was collected.
        EXPECT_EQ(office::ChildRunning(officePid) || kill(officePid, 0) == 0, !c.rivaradStarted);
        // Wakes the user's office for the next prints. Rivarad's office has ended by now, so the
        // call finds nothing to wake and its result is not used.
        kill(-officePid, SIGCONT);

        // The window lives on: the next two prints work, a file and the active workbook.
        printFile();
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(printer.jobs, end_to_end::ExpectedJobs());
        // The office that served the last print, a new one in the first case, is reached under the
        // same pipe name and is still running after the print.
        auto connection = office::TryConnect(options.pipeName);
        ASSERT_TRUE(connection.has_value());
        auto document = connection->Desktop()->loadComponentFromURL(office::FileUrl(book.string()),
                                                                    "_blank", 0, {});
        ASSERT_TRUE(display.WaitForWindow("Книга.xls", std::chrono::seconds(60)));
        active->setChecked(true);
        EXPECT_EQ(form->findChild<QLabel*>("ActiveBook")->text(),
                  TMainForm::tr("To be printed: %1, sheet %2")
                      .arg(QStringLiteral("Книга.xls"), QStringLiteral("Sheet1")));
        // Emptied by hand, since printFile would clear the tick and print the file instead.
        printer.jobs.clear();
        messages.clear();
        print->click();
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(printer.jobs, end_to_end::ExpectedJobs());
        Reference<css::util::XCloseable>(document, UNO_QUERY_THROW)->close(true);
        // The reference into the office is dropped before the connection it came through, and the
        // window last, so the next case starts with its own.
        document.clear();
        connection.reset();
        form.reset();
    }
    // The office keeps its profile in the temporary directory, so it is ended before that
    // directory goes out of scope.
    EndOfficeStartedWithWindows();
    SetMessageShower({});
    QDir::setCurrent(previousDirectory);
}

}  // namespace
}  // namespace rivarad
