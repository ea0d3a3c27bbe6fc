// The real message boxes: closing one never ends the program, changes no stored value, and
// what it shows fits inside it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include "profile_store.h"
#include "settings_dialog.h"
#include "window_test_support.h"

namespace rivarad::testing {
namespace {

// U+200B has no width of its own but lets a line wrap at it, so text in a box can hold characters
// that don't show and that a plain comparison would trip over.
const QChar kZeroWidthSpace(0x200B);

// Takes the text by value because QString::remove edits in place; the caller's string keeps its
// breaks.
QString WithoutBreaks(QString text) {
    return text.remove(kZeroWidthSpace);
}

class MessageBoxTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetMessageShower({});  // the real boxes
    }
    // Sends key events rather than calling setText, so the field goes through the same editing
    // signals as with a user; setText does not emit textEdited. The Delete key empties the
    // selected field first, so the old text goes even when the new text is empty.
    static void Retype(QLineEdit& edit, const QString& text) {
        edit.setFocus();
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClicks(&edit, text);
    }
    // The box shows its whole text: the label inside the box, no line wider than the label.
    static void ExpectFits(const SeenBox& box) {
        // An edge of the label may coincide with the edge of the content area. The box text is
        // added to the failure output because several tests share these checks.
        EXPECT_TRUE(box.content.contains(box.label)) << box.text.toStdString();
        EXPECT_LE(box.widestLine, box.label.width()) << box.text.toStdString();
    }
};

TEST_F(MessageBoxTest, NoticeInTheDialogLeavesEverythingRunning) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    // Taken before the dialog opens, so the comparison at the end covers opening, editing and
    // closing it.
    const QByteArray stored = FileBytes(registryPath_);
    BoxCloser closer("notice");
    bool dialogStillShown = false;
    const bool running = StillRunningAfter([&] {
        // Queued before the click on BitBtn1, because that click does not return while the modal
        // dialog is up; the zero timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            // An edit not yet stored, then nothing selected.
            QTest::mouseClick(Child<QToolButton>(dialog, "AddCol"), Qt::LeftButton);
            // With no column selected, this click brings up the notice that the checks below
            // expect.
            QTest::mouseClick(Child<QToolButton>(dialog, "RemoveCol"), Qt::LeftButton);
            // Keeps events running for a moment, so a quit or close posted when the box went away
            // takes effect before visibility is sampled.
            QTest::qWait(50);
            // Kept in a flag because the next statement closes the dialog, and the checks run only
            // after that.
            dialogStillShown = dialog.isVisible();
            dialog.close();  // the close box: nothing stored
        });
        QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    });
    EXPECT_TRUE(running);
    EXPECT_TRUE(dialogStillShown);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(FileBytes(registryPath_), stored);
    EXPECT_EQ(Child<QListWidget>(dialog, "ColsWidth")->count(), 21);
    // ASSERT rather than EXPECT: with an empty list, the seen[0] that follows would read out of
    // bounds.
    ASSERT_EQ(closer.seen.size(), 1u);
    const SeenBox& box = closer.seen[0];
    EXPECT_EQ(box.title, "Rivarad for Excel");
    EXPECT_EQ(box.text, "Не выделены столбцы!");
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.parent, &dialog);
    EXPECT_EQ(box.buttons, 1);
    // The button text may carry an '&' mnemonic marker, which is not part of the visible word.
    EXPECT_EQ(QString(box.buttonText).remove('&'), "OK");
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Manhattan length is |dx| + |dy|, so being off by (1, 1) passes and by (2, 1) fails. The
    // slack absorbs the rounding of centres to whole pixels.
    EXPECT_LE((box.frame.center() - screenCentre).manhattanLength(), 2);
    ExpectFits(box);
}

TEST_F(MessageBoxTest, ErrorOfAHandlerLeavesTheWindowRunning) {
    TMainForm& form = Start();
    Retype(*Child<QLineEdit>(form, "Finrow"), "25");  // typed: stored by "Печать" first
    BoxCloser closer("error_box");
    // No such workbook: the print fails at the workbook.
    Child<QLineEdit>(form, "Edit1")->setText("missing.xls");
    const bool running = StillRunningAfter(
        [&] { QTest::mouseClick(Child<QToolButton>(form, "SpeedButton2"), Qt::LeftButton); });
    EXPECT_TRUE(running);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Child<QLineEdit>(form, "Finrow")->text(), "25");
    // The typed row is stored although the print failed, which pins the order: store first, then
    // open the workbook.
    EXPECT_EQ(ReadStoredProfile(registryPath_, 1).finrow, 25);
    ASSERT_EQ(closer.seen.size(), 1u);
    const SeenBox& box = closer.seen[0];
    EXPECT_EQ(box.title, "Rivarad for Excel");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.parent, &form);
    EXPECT_EQ(box.buttons, 1);
    // The path in the box may hold zero-width spaces, so it is found only once they are removed.
    EXPECT_NE(WithoutBreaks(box.text).indexOf(form.Directory() + "/missing.xls"), -1)
        << box.text.toStdString();
    ExpectFits(box);
    EXPECT_TRUE(printer_.jobs.empty());
}

TEST_F(MessageBoxTest, ErrorBehindOkLeavesTheWindowRunning) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    BoxCloser closer;
    QByteArray stored;
    bool openAfterOk = false;
    const bool running = StillRunningAfter([&] {
        QTimer::singleShot(0, [&] {
            // The main window takes no input meanwhile.
            Child<QLineEdit>(form, "Startrow")->setText("x");
            // Read while the dialog is already open, so only what OK and Cancel do can make the
            // later comparison fail.
            stored = FileBytes(registryPath_);
            Child<QPushButton>(dialog, "OKBtn")->click();
            // click() runs its handlers before returning, so by now OK has been refused and its
            // box closed; the flag tells whether the dialog survived that.
            openAfterOk = dialog.isVisible();
            Child<QPushButton>(dialog, "CancelBtn")->click();
        });
        QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    });
    EXPECT_TRUE(running);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(openAfterOk);
    EXPECT_FALSE(dialog.isVisible());
    // OK refused the value before storing anything; Cancel read the stored values back.
    EXPECT_EQ(FileBytes(registryPath_), stored);
    // The "x" typed above is gone and the field shows the stored row again.
    EXPECT_EQ(Child<QLineEdit>(form, "Startrow")->text(), "1");
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].text, "Поле «первая строка»: 'x' — не целое число.");
    EXPECT_EQ(closer.seen[0].parent, &dialog);
}

TEST_F(MessageBoxTest, InvalidRowAtCloseKeepsTheWindowThenTheCorrectedCloseEnds) {
    TMainForm& form = Start();
    Retype(*Child<QLineEdit>(form, "Startrow"), "abc");
    BoxCloser closer;
    EXPECT_TRUE(StillRunningAfter([&] { form.close(); }));
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].text, "Поле «первая строка»: 'abc' — не целое число.");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
    // The refused close must not have stored anything: the row is still 1, not a partly parsed
    // value.
    EXPECT_EQ(ReadStoredProfile(registryPath_, 1).startrow, 1);

    Retype(*Child<QLineEdit>(form, "Startrow"), "3");
    // The close ends the event loop before the check after the step can run.
    EXPECT_FALSE(StillRunningAfter([&] { form.close(); }));
    EXPECT_FALSE(form.isVisible());
    // Still the one box from the first attempt; the corrected close shows none.
    EXPECT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(ReadStoredProfile(registryPath_, 1).startrow, 3);
}

TEST_F(MessageBoxTest, LongPathInAnErrorWrapsInsideTheBox) {
    // The last folder name runs for 63 characters without a space, so wrapping at spaces alone
    // could not break it.
    const QString deep = work_ +
                         "/Документы бухгалтерии за прошлый год/третий_квартал_отчёты_"
                         "по_всем_филиалам_и_складам_без_исключения";
    ASSERT_TRUE(QDir().mkpath(deep));
    TMainForm& form = Start(deep);
    Child<QLineEdit>(form, "Edit1")->setText("missing.xls");
    BoxCloser closer("error_box_long_path");
    EXPECT_TRUE(StillRunningAfter(
        [&] { QTest::mouseClick(Child<QToolButton>(form, "SpeedButton2"), Qt::LeftButton); }));
    ASSERT_EQ(closer.seen.size(), 1u);
    const SeenBox& box = closer.seen[0];
    // canonicalPath resolves symbolic links, so the expected path matches even when the work
    // directory is reached through one.
    EXPECT_NE(WithoutBreaks(box.text).indexOf(QDir(deep).canonicalPath() + "/missing.xls"), -1)
        << box.text.toStdString();
    ExpectFits(box);
    EXPECT_LE(box.frame.width(), QGuiApplication::primaryScreen()->availableGeometry().width());
}

TEST_F(MessageBoxTest, StartUpFailureShowsTheApplicationErrorBox) {
    // A fatal assertion inside a helper only returns from that helper; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(StoreStartrowOfWrongType());
    QDir::setCurrent(work_);
    BoxCloser closer;
    std::unique_ptr<TMainForm> form = OpenMainWindow(Parts());
    EXPECT_EQ(form, nullptr);
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].title, "Application Error");
    EXPECT_EQ(closer.seen[0].text, "Недопустимый тип данных для 'startrow'");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
    // No main window came into being, so the box has no parent.
    EXPECT_EQ(closer.seen[0].parent, nullptr);
}

TEST(MessageText, FileUrlsBecomeTheirPaths) {
    // Each pair is the raw message and the text to show. Percent escapes are decoded only inside
    // file URLs: "a%20b.ods" becomes "a b.ods", while the plain path with "100%.xls" stays as it
    // is. The last pair has two URLs, so replacing just the first would fail.
    const std::pair<std::string, QString> cases[] = {
        {"Unsupported URL <file:///home/user/%D1%82%D1%80%D0%B5%D1%82%D0%B8%D0%B9/*.xls>: "
         "\"type detection failed\"",
         "Unsupported URL </home/user/третий/*.xls>: \"type detection failed\""},
        {"Cannot open file:///tmp/a%20b.ods", "Cannot open /tmp/a b.ods"},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value"},
        {"Cannot open /home/user/100%.xls: denied", "Cannot open /home/user/100%.xls: denied"},
        {"two file:///a.xls and file:///b%2Cc.xls", "two /a.xls and /b,c.xls"},
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(ReadableMessage(message), shown) << message;
    }
}

// Break opportunities go into paths only: anywhere else they would end up in what a user
// copies from the box, inside a setup string's codes for one.
struct WrapCase {
    QString text;
    bool breaks;  // whether the text holds a path that gets them
};

TEST(MessageText, OnlyPathsGetBreakOpportunitiesAndTheCharactersStay) {
    // The cases without breaks show that neither a backslash nor sheer length makes a path: the
    // setup codes and the run of 100 letters stay untouched. A file URL and a registry key with
    // its backslashes do count as paths.
    const WrapCase cases[] = {
        {"'abc' is not a valid integer value.", false},
        {"Строка настройки принтера '\\300\\027M': символы записываются кодом \\DDD", false},
        {"HKEY_CURRENT_USER is " + QString(100, 'x'), false},
        {"Ошибка: " + QString(30, QChar(0x0436)) + " end", false},
        {"Cannot open /home/user/Документы/третий/*.xls.", true},
        {"Cannot open /home/user/" + QString(60, QChar(0x0436)) + ".xls", true},
        {"Unsupported URL <file:///home/" + QString(40, 'u') + ">", true},
        {"No key HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1", true},
    };
    for (const WrapCase& wrap : cases) {
        const QString wrappable = WrappableText(wrap.text);
        // Taking the breaks out must give back the exact input, so nothing may be replaced,
        // dropped or reordered.
        EXPECT_EQ(WithoutBreaks(wrappable), wrap.text) << wrap.text.toStdString();
        EXPECT_EQ(wrappable.contains(kZeroWidthSpace), wrap.breaks) << wrap.text.toStdString();
        // The run limit applies to paths only; the 100 letters in a row above would exceed it.
        if (!wrap.breaks) {
            continue;
        }
        int run = 0;
        for (const QChar c : wrappable) {
            // Counts the characters since the last place a line can wrap. The zero-width space is
            // tested separately because isSpace() is false for it. The name of 60 letters plus
            // ".xls" is 64 characters, so it needs at least two breaks inside to stay within 24.
            run = c == kZeroWidthSpace || c.isSpace() ? 0 : run + 1;
            EXPECT_LE(run, 24) << wrap.text.toStdString();
        }
    }
    // Pins the exact positions: a break follows each slash and none precedes it, so a wrapped line
    // ends with the slash.
    EXPECT_EQ(WrappableText("/a/b"), QString("/") + kZeroWidthSpace + "a/" + kZeroWidthSpace + "b");
}

}  // namespace
}  // namespace rivarad::testing
