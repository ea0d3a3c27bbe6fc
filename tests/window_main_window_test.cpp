/*
 * Drives the main window with simulated keys and clicks and checks what it shows, what it writes
 * to the settings file and what reaches the printer. A print test puts an empty file on disk so
 * that the file list shows it, registers a sheet in memory under the same full path in
 * state_->files, picks the file and clicks the print button. The message boxes gather in
 * messages_, and the jobs gather in printer_ or in a printer passed in through MainFormParts. The
 * print runs on a thread of its own, so a printer that wants to look at the window passes the look
 * to the window's thread and waits for it. The last tests call the path and drive functions
 * directly, without a window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <algorithm>

#include "field_caption.h"
#include "file_browse.h"
#include "memory_sheet.h"
#include "print_progress.h"
#include "profile_store.h"
#include "settings_dialog.h"
#include "value_edit.h"
#include "window_font.h"
#include "window_test_support.h"

namespace rivarad::testing {
namespace {

// The progress dialog's counts as it shows them.
QString ProgressText(int rows, int rowsInRange, int jobs, int jobsInPrint) {
    // The numbers fill the places %1 to %4 in the order of the calls, and going through UserText
    // lets the expected text follow the language in force. In Russian, ProgressText(10, 10, 2, 18)
    // ends in "Строк отправлено на принтер: 2 из 18".
    return UserText("PrintProgress",
                    "Sheet rows read: %1 of %2\nLines sent to the printer: %3 of %4",
                    "Строк листа прочитано: %1 из %2\nСтрок отправлено на принтер: %3 из %4")
        .arg(rows)
        .arg(rowsInRange)
        .arg(jobs)
        .arg(jobsInPrint);
}

// Adds to the shared window fixture the gestures and the one-cell print that several tests repeat.
// The helpers hold ASSERT checks, and a failed ASSERT leaves only the helper, so a test that must
// not go on after a failure wraps the call in ASSERT_NO_FATAL_FAILURE.
class MainWindowTest : public WindowTest {
  protected:
    // Types as a person does instead of calling setText, because QLineEdit emits textEdited only
    // for a user's change. Delete over the whole selection empties the edit first, so an empty
    // text sends no further key and leaves the edit empty, which the tests of refused values use.
    static void Retype(QLineEdit& edit, const QString& text) {
        edit.setFocus();
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClicks(&edit, text);
    }
    // A control shows that it has the focus: its picture with the focus differs from its
    // picture without.
    static void ExpectFocusMark(QWidget& control) {
        // The control may hold the focus already, and then both pictures would show the mark and
        // compare equal. The focus is therefore taken away from whichever widget has it before the
        // first picture.
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        // Lets the focus change and any repaint it caused be handled before the picture is taken.
        QCoreApplication::processEvents();
        const QImage without = control.grab().toImage();
        // The focus is given as the Tab key gives it, since a style may draw its mark only for
        // focus that came from the keyboard.
        control.setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // A control that did not take the focus would make the comparison of the pictures
        // pointless, so the check ends here and names the control.
        ASSERT_EQ(QApplication::focusWidget(), &control) << control.objectName().toStdString();
        EXPECT_NE(control.grab().toImage(), without) << control.objectName().toStdString();
    }
    // An empty file is enough: the file list needs only the directory entry, and the cells come
    // from the sheet registered in state_->files.
    void WriteFile(const QString& name) {
        QFile file(work_ + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Opens the window printing on printer and prints book.xls, a sheet of one text cell.
    void PrintOneCellBookOn(RawPrinter& printer) {
        WriteFile("book.xls");
        auto sheet = std::make_shared<MemoryWorksheet>();
        sheet->Set(1, 1, Value::Text("x"));
        // The window starts in the current directory, so this has to come before it is opened;
        // otherwise book.xls would not be in its file list.
        QDir::setCurrent(work_);
        MainFormParts parts = Parts();
        parts.printer = &printer;
        form_ = OpenMainWindow(std::move(parts));
        ASSERT_NE(form_, nullptr);
        // The key is built from the window's own directory, which is the canonical path. work_ may
        // lead through a symbolic link, and then a key built from it would not match the path the
        // window asks for.
        state_->files[(form_->Directory() + "/book.xls").toStdString()] = sheet;
        ClickItem(*Child<QListWidget>(*form_, "FileListBox1"), 0);
        QTest::mouseClick(Child<QToolButton>(*form_, "SpeedButton2"), Qt::LeftButton);
    }
};

// Checks the window on a settings file with nothing stored by the test: sheet 1, columns A to F,
// rows 1 to 10, no undo on offer and no message raised.
TEST_F(MainWindowTest, FirstStartShowsTheDefaults) {
    TMainForm& form = Start();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Rivarad");
    EXPECT_EQ(Child<ValueEdit>(form, "SpinEdit1")->value(), 1);
    EXPECT_EQ(Child<QLineEdit>(form, "Startcol")->text(), "A");
    EXPECT_EQ(Child<QLineEdit>(form, "Fincol")->text(), "F");
    EXPECT_EQ(Child<QLineEdit>(form, "Startrow")->text(), "1");
    EXPECT_EQ(Child<QLineEdit>(form, "Finrow")->text(), "10");
    EXPECT_EQ(Child<QLineEdit>(form, "Tabstart")->text(), "1");
    EXPECT_FALSE(Child<QToolButton>(form, "UndoSet")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(form, "cbFActive")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->text(), "*.xls");
    EXPECT_EQ(form.Directory(), QDir(work_).canonicalPath());
    // The label has 137 pixels for the path. Its text is compared with ShortenedPath for the
    // label's own font, because where the path is cut depends on the width of the letters.
    EXPECT_EQ(Child<QLabel>(form, "Dir")->text(),
              ShortenedPath(form.Directory(), Child<QLabel>(form, "Dir")->fontMetrics(), 137));
    EXPECT_LE(Child<QLabel>(form, "Dir")
                  ->fontMetrics()
                  .horizontalAdvance(Child<QLabel>(form, "Dir")->text()),
              137);
    // The column widths start as twenty entries, each the text "20".
    EXPECT_EQ(form.Settings()->Items(WorkingList::ColsWidth), std::vector<std::string>(20, "20"));
    EXPECT_TRUE(form.Settings()->isHidden());
    EXPECT_TRUE(messages_.empty());
    Screenshot(form, "main_window");
}

// The path is made long enough that its leading directories have to give way to "/.../" in the
// label, while Directory() still returns it whole.
TEST_F(MainWindowTest, LongWorkingDirectoryIsShortened) {
    const QString deep = work_ + "/a_rather_long_directory_name/and_another_long_one";
    ASSERT_TRUE(QDir().mkpath(deep));
    TMainForm& form = Start(deep);
    EXPECT_TRUE(Child<QLabel>(form, "Dir")->text().startsWith("/.../"))
        << Child<QLabel>(form, "Dir")->text().toStdString();
    // The last directory normally stays readable. In a font where even that name does not fit the
    // 137 pixels, the text is cut and ends in an ellipsis instead, so either ending is accepted.
    EXPECT_TRUE(Child<QLabel>(form, "Dir")->text().endsWith("/and_another_long_one") ||
                Child<QLabel>(form, "Dir")->text().endsWith("\u2026"))
        << Child<QLabel>(form, "Dir")->text().toStdString();
    EXPECT_LE(Child<QLabel>(form, "Dir")
                  ->fontMetrics()
                  .horizontalAdvance(Child<QLabel>(form, "Dir")->text()),
              137);
    EXPECT_EQ(form.Directory(), QDir(deep).canonicalPath());
}

// Pins the layout in pixels and the Russian captions. A deliberate move of a control or a change
// of wording has to be repeated in these tables.
TEST_F(MainWindowTest, ControlsStandWhereTheyBelong) {
    TMainForm& form = Start();
    struct Control {
        const char* name;
        QRect place;
        QString text;
    };
    // Each place is relative to the control's parent, as geometry() gives it, so the controls
    // inside the group box count from the box's corner and not from the window's.
    const Control controls[] = {
        {"GroupBox1", {0, 0, 297, 401}, "Параметры печати текущего листа"},
        {"SpeedButton2", {305, 4, 80, 69}, "Печать"},
        {"SpinEdit1", {168, 19, 49, 22}, "1"},
        {"UndoSet", {232, 16, 49, 33}, ""},
        {"BitBtn1", {16, 184, 273, 25}, "Дополнительные настройки"},
        {"cbFActive", {112, 216, 177, 17}, "Файл уже открыт и активен"},
        {"FileListBox1", {8, 256, 129, 105}, ""},
        {"DirectoryListBox1", {144, 256, 137, 105}, ""},
        {"Edit1", {8, 368, 129, 21}, "*.xls"},
        {"DriveComboBox1", {144, 368, 137, 19}, ""},
    };
    for (const Control& control : controls) {
        auto* widget = form.findChild<QWidget*>(control.name);
        ASSERT_NE(widget, nullptr) << control.name;
        EXPECT_EQ(widget->geometry(), control.place) << control.name;
        // The text is read according to the kind of the control. Lists and the drive box fall
        // through all the branches and keep the empty text, which is why their rows in the table
        // expect "" whatever they show.
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            text = box->title();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = WithoutMnemonic(button->text());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            text = edit->text();
        } else if (auto* spin = qobject_cast<ValueEdit*>(widget)) {
            text = spin->Text();
        }
        EXPECT_EQ(text, control.text) << control.name;
    }
    // The range edits are as wide as their values need (RangeEditsHoldTheirWidestValues).
    const std::pair<const char*, QString> ranges[] = {
        {"Startcol", "A"}, {"Fincol", "F"}, {"Startrow", "1"}, {"Finrow", "10"}, {"Tabstart", "1"}};
    for (const auto& [name, text] : ranges) {
        EXPECT_EQ(Child<QLineEdit>(form, name)->text(), text) << name;
    }
    // The captions are compared without their mnemonic mark, so a change of the shortcut letter
    // alone does not fail the test.
    const std::pair<const char*, QString> labels[] = {
        {"Label2", "Порядковый номер листа"},
        {"Label3", "первый столбец"},
        {"Label4", "Буквенные обозначения столбцов"},
        {"Label5", "последний столбец"},
        {"Label6", "Строки, ограничивающие страницу"},
        {"Label7", "первая строка"},
        {"Label8", "последняя строка"},
        {"Label9", "первая строка заголовка таблицы"},
        {"Label10", "Выбор файла"},
    };
    for (const auto& [name, caption] : labels) {
        auto* label = form.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(WithoutMnemonic(label->text()), caption) << name;
    }
    EXPECT_EQ(Child<QToolButton>(form, "UndoSet")->toolTip(), "Отменить изменения");
    // These bounds hold for the arrows and for the value once the focus has left. While a number
    // is being typed it may lie outside them, as SheetNumberBeyondTheRangeStaysUntilTheFocusLeaves
    // shows.
    EXPECT_EQ(Child<ValueEdit>(form, "SpinEdit1")->minimum(), 1);
    EXPECT_EQ(Child<ValueEdit>(form, "SpinEdit1")->maximum(), 99);
    EXPECT_EQ(form.font().pixelSize(), 11);
    // Neither button takes the focus when clicked, so an edit being typed in keeps it.
    // TypedUncommittedLastRowPrintsOnlyToIt relies on this to print while the typed value is still
    // uncommitted.
    EXPECT_EQ(Child<QToolButton>(form, "SpeedButton2")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Child<QToolButton>(form, "UndoSet")->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(Child<QToolButton>(form, "SpeedButton2")->autoRaise());
    EXPECT_EQ(Child<QLabel>(form, "Label1")->geometry().topLeft(), QPoint(4, 404));
    EXPECT_EQ(Child<QLabel>(form, "Dir")->geometry().topLeft(), QPoint(8, 240));
    EXPECT_EQ(Child<QLabel>(form, "Dir")->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_TRUE(form.windowFlags() & Qt::Tool);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// An edit shows the text whole: the room QLineEdit lays its text out in (the style's contents
// rectangle less the text margins and its own 2 pixels each side) holds the text and the
// cursor after it, so nothing is scrolled out of sight.
void ExpectShownWhole(QLineEdit& edit, const QString& text) {
    edit.setText(text);
    // QLineEdit fills such a style option for itself in a protected method, so it is built here by
    // hand. The frame width has to be set as well, because initFrom takes over only the general
    // state of the widget.
    QStyleOptionFrame panel;
    panel.initFrom(&edit);
    panel.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, &edit);
    const QRect contents =
        edit.style()->subElementRect(QStyle::SE_LineEditContents, &panel, &edit) -
        edit.textMargins();
    // Two pixels go on each side, so a contents rectangle 60 pixels wide leaves 56, and the text
    // may then take 55 beside the one pixel of the cursor.
    const int room = contents.width() - 2 * 2;
    EXPECT_GE(room, edit.fontMetrics().horizontalAdvance(text) + 1)
        << edit.objectName().toStdString() << " " << text.toStdString();
}

// The range edits hold the sheet's last row 1048576 and last column XFD whole, in both
// languages and at every font size the window may be given, and the lines of the range stay
// inside the group box, the buttons beside it, all inside the window.
TEST_F(MainWindowTest, RangeEditsHoldTheirWidestValues) {
    // Two languages at four font sizes give eight windows, each opened afresh, because both the
    // captions and the font change how much room the labels leave for the edits.
    for (const char* language : {"ru", "en"}) {
        InstallTranslations({QString::fromLatin1(language)});
        for (const int pixels : {11, 13, 16, 20}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(pixels) + " px");
            TMainForm& form = Start();
            // The window opens with 11 pixels by itself. Leaving that case alone tests the layout
            // as it is first built, and the other sizes test the layout after a change of font.
            if (pixels != 11) {
                form.setFont(WindowFont(pixels));
            }
            auto* box = Child<QGroupBox>(form, "GroupBox1");
            // One row stands for one line of the box, with its label and edit pairs from left to
            // right. The line of Tabstart has a single pair, and the null pair fills its second
            // place and is skipped in the loop.
            const std::pair<const char*, const char*> lines[][2] = {
                {{"Label3", "Startcol"}, {"Label5", "Fincol"}},
                {{"Label7", "Startrow"}, {"Label8", "Finrow"}},
                {{"Label9", "Tabstart"}, {nullptr, nullptr}},
            };
            for (const auto& line : lines) {
                // Holds the first free pixel after the edit before, starting from 0 on each line,
                // so the next label must begin there or further right.
                int right = 0;
                for (const auto& [labelName, editName] : line) {
                    if (labelName == nullptr) {
                        continue;
                    }
                    auto* label = Child<QLabel>(form, labelName);
                    auto* edit = Child<QLineEdit>(form, editName);
                    EXPECT_GE(label->x(), right) << labelName;  // nothing overlaps
                    EXPECT_GE(label->width(), label->sizeHint().width()) << labelName;
                    EXPECT_GT(edit->x(), label->geometry().right()) << editName;
                    EXPECT_LE(edit->geometry().right(), box->contentsRect().right()) << editName;
                    // QRect::right() is the last pixel inside the rectangle, hence the 1: an edit
                    // at x 100 and 30 wide ends at 129, and the next label may start at 130.
                    right = edit->geometry().right() + 1;
                    // Startrow, Finrow and Tabstart hold row numbers; Startcol and Fincol, the
                    // other two, hold column letters.
                    const bool rows = QString::fromLatin1(editName).endsWith("row") ||
                                      QString::fromLatin1(editName) == "Tabstart";
                    // The last row is tried for the row edits. For letters the last column need
                    // not be the widest in a proportional font, so MMM and WW, which also name
                    // columns before XFD, are tried too.
                    for (const char* text : rows ? std::vector<const char*>{"1048576"}
                                                 : std::vector<const char*>{"XFD", "MMM", "WW"}) {
                        ExpectShownWhole(*edit, QString::fromLatin1(text));
                    }
                }
            }
            const QRect print = Child<QToolButton>(form, "SpeedButton2")->geometry();
            EXPECT_GT(print.left(), box->geometry().right());
            EXPECT_LE(print.right(), form.rect().right());
            // The button keeps 8 pixels free at the right of the box. With the box 297 wide the
            // last pixel is 296 and the button must end at 288, which is 16 + 273 - 1 from its
            // place in ControlsStandWhereTheyBelong.
            EXPECT_EQ(Child<QPushButton>(form, "BitBtn1")->geometry().right(),
                      box->width() - 1 - 8);
            if (pixels == 11) {
                Screenshot(form, QStringLiteral("main_window_1048576_%1").arg(language));
            }
            // The window is closed down before the next turn opens another one with its own
            // language and font size.
            form_.reset();
        }
    }
    // The translations belong to the whole application, and the other tests expect Russian
    // captions, so the language is put back.
    InstallTranslations({QStringLiteral("ru")});
}

// The controls of the group box in their tab order.
std::vector<QWidget*> TabOrder(TMainForm& form) {
    // The order of this list is itself the expectation of TabOrderRunsThroughTheGroupBox. The
    // focus test uses the same list to visit the controls, so a new control that takes the focus
    // belongs here.
    return {Child<QListWidget>(form, "FileListBox1"), Child<QListWidget>(form, "DirectoryListBox1"),
            Child<QLineEdit>(form, "Edit1"),          Child<ValueEdit>(form, "SpinEdit1"),
            Child<QLineEdit>(form, "Startcol"),       Child<QLineEdit>(form, "Fincol"),
            Child<QLineEdit>(form, "Startrow"),       Child<QLineEdit>(form, "Finrow"),
            Child<QLineEdit>(form, "Tabstart"),       Child<QComboBox>(form, "DriveComboBox1"),
            Child<QPushButton>(form, "BitBtn1"),      Child<QCheckBox>(form, "cbFActive")};
}

TEST_F(MainWindowTest, TabOrderRunsThroughTheGroupBox) {
    TMainForm& form = Start();
    const std::vector<QWidget*> expected = TabOrder(form);
    std::vector<QWidget*> chain;
    QWidget* widget = Child<QListWidget>(form, "FileListBox1");
    // The focus chain is a ring of all the widgets of the window, labels and inner parts included,
    // so those not expected are passed over. The walk starts at the file list, the first of the 12
    // controls, and the cap of 200 steps bounds it if the 12 are not gathered.
    for (int step = 0; step < 200 && chain.size() < expected.size(); ++step) {
        if (std::find(expected.begin(), expected.end(), widget) != expected.end()) {
            chain.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(MainWindowTest, FocusStartsOnTheFileListWithAVisibleMark) {
    TMainForm& form = Start();  // no workbook in the working directory: the file list is empty
    form.activateWindow();
    // QApplication::focusWidget() names a widget only while one of the application's windows is
    // active, so the test waits for the activation before asking.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), Child<QListWidget>(form, "FileListBox1"));
    Screenshot(form, "main_window_focus");
    const std::vector<QWidget*> chain = TabOrder(form);
    for (QWidget* control : chain) {
        ExpectFocusMark(*control);
    }
    // And in the settings dialog, with the decimals list empty.
    TPSettings& dialog = *form.Settings();
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // A control on a page that is not in front is hidden and cannot take the focus, so its page is
    // brought forward first, here and again for ColsWidth below.
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(3);
    // The empty list is the point of this part: with no item to highlight, the mark has to come
    // from the list itself.
    ASSERT_EQ(Child<QListWidget>(dialog, "Commas")->count(), 0);
    for (QWidget* control : std::vector<QWidget*>{
             Child<ValueEdit>(dialog, "CommaValue"), Child<QListWidget>(dialog, "Commas"),
             Child<QToolButton>(dialog, "AddComma"), Child<QToolButton>(dialog, "SetComma"),
             Child<QPushButton>(dialog, "OKBtn"), Child<QPushButton>(dialog, "CancelBtn")}) {
        ExpectFocusMark(*control);
    }
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(0);
    ExpectFocusMark(*Child<QListWidget>(dialog, "ColsWidth"));
}

// Typing alone stores nothing, so the settings still hold the default 10 when undo reads them
// back. The button is enabled only while the shown values differ from the stored ones.
TEST_F(MainWindowTest, UndoBringsBackTheStoredValue) {
    TMainForm& form = Start();
    Retype(*Child<QLineEdit>(form, "Finrow"), "25");
    EXPECT_TRUE(Child<QToolButton>(form, "UndoSet")->isEnabled());
    QTest::mouseClick(Child<QToolButton>(form, "UndoSet"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(form, "Finrow")->text(), "10");
    EXPECT_FALSE(Child<QToolButton>(form, "UndoSet")->isEnabled());
}

// Closing stores the values first, and a value that cannot be stored refuses the close. The window
// stays, the message names the field and the focus goes to it, so that the user can correct the
// entry.
TEST_F(MainWindowTest, CloseWithAnInvalidRowKeepsTheWindowOpen) {
    TMainForm& form = Start();
    Retype(*Child<QLineEdit>(form, "Startrow"), "abc");
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(Messages(MessageKind::Error),
              std::vector<std::string>{"Поле «первая строка»: 'abc' — не целое число."});
    EXPECT_EQ(form.focusWidget(), Child<QLineEdit>(form, "Startrow"));

    Retype(*Child<QLineEdit>(form, "Startrow"), "3");
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    // Still the one message of the first attempt: the second close raised none.
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(ReadStoredProfile(registryPath_, 1).startrow, 3);
}

TEST_F(MainWindowTest, SettingsDoNotOpenWhenTheSaveFails) {
    TMainForm& form = Start();
    Retype(*Child<QLineEdit>(form, "Tabstart"), "");
    bool dialogShown = false;
    // Should the dialog open after all, the click below would not return until it is closed, so
    // this timer, running in the dialog's own event loop, notes it and closes it.
    QTimer::singleShot(0, [&] {
        if (form.Settings()->isVisible()) {
            dialogShown = true;
            form.Settings()->reject();
        }
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    // With no dialog there was no event loop to run the timer. It has to fire here, while the
    // local variable it refers to is still alive.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(
        Messages(MessageKind::Error),
        std::vector<std::string>{"Поле «первая строка заголовка таблицы»: '' — не целое число."});
}

TEST_F(MainWindowTest, SettingsOpenModallyAfterASave) {
    TMainForm& form = Start();
    Retype(*Child<QLineEdit>(form, "Finrow"), "42");
    bool dialogShown = false;
    // The timer is set before the click because the click returns only when the modal dialog has
    // been closed. It fires inside the dialog's event loop, looks and then presses Cancel.
    QTimer::singleShot(0, [&] {
        dialogShown = form.Settings()->isVisible() && form.Settings()->isModal();
        Child<QPushButton>(*form.Settings(), "CancelBtn")->click();
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    EXPECT_TRUE(dialogShown);
    // The last row is stored although the dialog was cancelled, because the window saves its own
    // values before it opens the dialog.
    EXPECT_EQ(ReadStoredProfile(registryPath_, 1).finrow, 42);
    EXPECT_TRUE(messages_.empty());
}

// Switching the sheet number stores the shown values under the number being left and carries them
// over to the new one. Thus 30 ends up in both 1 and 7, while 31, typed under 7, leaves profile 1
// at 30.
TEST_F(MainWindowTest, SheetNumberSwitchesTheProfile) {
    TMainForm& form = Start();
    Retype(*Child<QLineEdit>(form, "Finrow"), "30");
    Child<ValueEdit>(form, "SpinEdit1")->setFocus();
    Child<ValueEdit>(form, "SpinEdit1")->selectAll();
    QTest::keyClicks(Child<ValueEdit>(form, "SpinEdit1"), "7");
    EXPECT_EQ(ReadStoredProfile(registryPath_, 1).finrow, 30);
    EXPECT_EQ(ReadStoredProfile(registryPath_, 7).finrow, 30);
    EXPECT_FALSE(Child<QToolButton>(form, "UndoSet")->isEnabled());
    Retype(*Child<QLineEdit>(form, "Finrow"), "31");
    QTest::keyClick(Child<ValueEdit>(form, "SpinEdit1"), Qt::Key_Up);  // 8
    EXPECT_EQ(ReadStoredProfile(registryPath_, 7).finrow, 31);
    EXPECT_EQ(ReadStoredProfile(registryPath_, 1).finrow, 30);
}

// Each number passed through while typing is a switch of its own, so 15 and 150 both receive the
// 33 on show. The bound of 99 is applied only when the control loses the focus, and until then
// profile 99 reads as the default 10.
TEST_F(MainWindowTest, SheetNumberBeyondTheRangeStaysUntilTheFocusLeaves) {
    TMainForm& form = Start();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Retype(*Child<QLineEdit>(form, "Finrow"), "33");
    Child<ValueEdit>(form, "SpinEdit1")->setFocus();
    Child<ValueEdit>(form, "SpinEdit1")->selectAll();
    // "1" over the selected "1" changes nothing; then 15 and 150 are switched to.
    QTest::keyClicks(Child<ValueEdit>(form, "SpinEdit1"), "150");
    EXPECT_EQ(Child<ValueEdit>(form, "SpinEdit1")->Text(), "150");
    EXPECT_EQ(ReadStoredProfile(registryPath_, 15).finrow, 33);
    EXPECT_EQ(ReadStoredProfile(registryPath_, 150).finrow, 33);
    EXPECT_EQ(ReadStoredProfile(registryPath_, 99).finrow, 10);  // the default: never stored
    // Leaving the control puts the nearest bound in, which is one more switch.
    Child<QLineEdit>(form, "Startcol")->setFocus();
    EXPECT_EQ(Child<ValueEdit>(form, "SpinEdit1")->Text(), "99");
    EXPECT_EQ(ReadStoredProfile(registryPath_, 99).finrow, 33);
    // The arrows keep to the range.
    Child<ValueEdit>(form, "SpinEdit1")->setFocus();
    QTest::keyClick(Child<ValueEdit>(form, "SpinEdit1"), Qt::Key_Up);
    EXPECT_EQ(Child<ValueEdit>(form, "SpinEdit1")->Text(), "99");
    QTest::keyClick(Child<ValueEdit>(form, "SpinEdit1"), Qt::Key_Down);
    EXPECT_EQ(Child<ValueEdit>(form, "SpinEdit1")->Text(), "98");
}

// Follows the file choice through the list, the name edit and the directory list: a click puts the
// name into the edit, and entering a directory empties the choice and brings the mask back.
TEST_F(MainWindowTest, FileChoiceListsWorkbooksAndFillsTheName) {
    for (const char* name :
         {"b.xls", "A.XLSX", "c.ods", "d.csv", "e.xlsm", "notes.txt", ".hidden.xls", "z.xls.bak"}) {
        WriteFile(name);
    }
    // A directory whose name ends like a workbook must appear among the directories and not among
    // the files.
    QDir(work_).mkdir("sub.xls");
    QDir(work_).mkdir("inner");
    // A named pipe with a workbook's name has to stay out of the list: it is no regular file, and
    // opening one to read waits until something writes to it.
    ASSERT_EQ(mkfifo(QFile::encodeName(work_ + "/pipe.xls").constData(), 0600), 0);
    TMainForm& form = Start();

    // Upper and lower case make no difference to the ending or to the order, so A.XLSX comes
    // first. The text file, the hidden file and the one ending in .bak are left out.
    EXPECT_EQ(Texts(*Child<QListWidget>(form, "FileListBox1")),
              QStringList({"A.XLSX", "b.xls", "c.ods", "d.csv", "e.xlsm"}));
    ClickItem(*Child<QListWidget>(form, "FileListBox1"), 1);
    EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->text(), "b.xls");
    EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->selectedText(), "b.xls");
    EXPECT_EQ(form.WorkbookPath(), (form.Directory() + "/b.xls").toStdString());

    // The directory list: the path from the root, then the subdirectories.
    const QStringList fromRoot = PathFromRoot(form.Directory());
    const QStringList entries = Texts(*Child<QListWidget>(form, "DirectoryListBox1"));
    // For a working directory /tmp/x the path takes three entries, "/", "tmp" and "x", and the
    // subdirectories inner and sub.xls follow at 3 and 4, five in all.
    ASSERT_EQ(entries.size(), fromRoot.size() + 2);
    EXPECT_EQ(entries[0], "/");
    EXPECT_EQ(entries.last().trimmed(), "sub.xls");
    EXPECT_EQ(entries[entries.size() - 2].trimmed(), "inner");

    DoubleClickItem(*Child<QListWidget>(form, "DirectoryListBox1"), entries.size() - 1);
    EXPECT_EQ(form.Directory(), QDir(work_).canonicalPath() + "/sub.xls");
    EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->text(), "*.xls");
    EXPECT_EQ(Child<QListWidget>(form, "FileListBox1")->count(), 0);
    EXPECT_EQ(Child<QLabel>(form, "Dir")->text(),
              ShortenedPath(form.Directory(), Child<QLabel>(form, "Dir")->fontMetrics(), 137));

    // Back up to the working directory, where nothing is selected.
    DoubleClickItem(*Child<QListWidget>(form, "DirectoryListBox1"), fromRoot.size() - 1);
    EXPECT_EQ(form.Directory(), QDir(work_).canonicalPath());
    EXPECT_EQ(Child<QListWidget>(form, "FileListBox1")->selectedItems().size(), 0);
    EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->text(), "*.xls");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowTest, UnreadableDirectoryKeepsTheLists) {
    WriteFile("a.xls");
    QDir(work_).mkdir("gone");
    TMainForm& form = Start();
    // The directory goes after the window has listed it, so the list holds an entry that can no
    // longer be opened.
    QDir(work_).rmdir("gone");
    const QStringList entries = Texts(*Child<QListWidget>(form, "DirectoryListBox1"));
    ASSERT_EQ(entries.last().trimmed(), "gone");
    // A file is chosen beforehand so that the checks at the end can tell that the failed move left
    // the name edit alone: a successful move would have put the mask there.
    ClickItem(*Child<QListWidget>(form, "FileListBox1"), 0);

    DoubleClickItem(*Child<QListWidget>(form, "DirectoryListBox1"), entries.size() - 1);
    const QString gone = QDir(work_).canonicalPath() + "/gone";
    EXPECT_EQ(Messages(MessageKind::Error),
              std::vector<std::string>{"Cannot read the directory '" + gone.toStdString() +
                                       "': No such file or directory."});
    EXPECT_EQ(form.Directory(), QDir(work_).canonicalPath());
    EXPECT_EQ(Texts(*Child<QListWidget>(form, "FileListBox1")), QStringList{"a.xls"});
    EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->text(), "a.xls");
}

TEST_F(MainWindowTest, DriveChoiceMovesToTheDrive) {
    TMainForm& form = Start();
    const int home = Child<QComboBox>(form, "DriveComboBox1")->findText(QDir::homePath());
    // findText returns -1 when there is no such entry, and the steps below need a real index.
    ASSERT_GE(home, 0);
    EXPECT_EQ(QDir::homePath(), home_);
    Child<QComboBox>(form, "DriveComboBox1")->setCurrentIndex(home);
    // QComboBox emits activated only when a user makes the choice, not for setCurrentIndex, so the
    // signal is sent by hand.
    emit Child<QComboBox>(form, "DriveComboBox1")->activated(home);
    EXPECT_EQ(form.Directory(), QDir(home_).canonicalPath());
    EXPECT_EQ(Child<QComboBox>(form, "DriveComboBox1")->currentText(), home_);
    EXPECT_EQ(Child<QLineEdit>(form, "Edit1")->text(), "*.xls");
    EXPECT_TRUE(messages_.empty());
}

// Takes two cells, A1 and B1, all the way from the sheet to the raw jobs; Set takes the column
// first and then the row.
TEST_F(MainWindowTest, PrintReachesThePrinter) {
    WriteFile("book.xls");
    auto sheet = std::make_shared<MemoryWorksheet>();
    sheet->Set(1, 1, Value::Text("Итого"));
    sheet->Set(2, 1, Value::Integer(42));
    TMainForm& form = Start();
    state_->files[(form.Directory() + "/book.xls").toStdString()] = sheet;
    ClickItem(*Child<QListWidget>(form, "FileListBox1"), 0);
    // The click returns only when the print is over, so the jobs can be looked at straight away.
    QTest::mouseClick(Child<QToolButton>(form, "SpeedButton2"), Qt::LeftButton);

    EXPECT_TRUE(messages_.empty());
    ASSERT_GE(printer_.jobs.size(), 6u);
    EXPECT_EQ(printer_.jobs.front(), "\x0f\r\n");
    bool found = false;
    for (const std::string& job : printer_.jobs) {
        // The jobs hold bytes in the printer's OEM code page, where the Cyrillic letters differ
        // from UTF-8, so each job is converted before the search.
        found = found || codePages_.OemToUtf8(job).find("Итого") != std::string::npos;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(printer_.jobs.back(), "\n");
    // Nothing of the spreadsheet application may be held once the print has ended.
    EXPECT_EQ(form.Printing().HeldApp(), nullptr);
}

// Runs look on the window's thread and waits for it: the print runs on a thread of its own,
// and the window's thread takes the call at its next turn of the event loop, after whatever
// the print told the window before.
void OnWindowThread(const std::function<void()>& look) {
    // The call blocks until the window's thread has run look, so look may use the caller's
    // variables by reference. Calling it from the window's thread would wait for itself for ever.
    QMetaObject::invokeMethod(qApp, look, Qt::BlockingQueuedConnection);
}

// The progress dialog's text as the window shows it.
QString ShownProgress() {
    // Widgets may be touched only on the window's thread, so a printer calls this from inside
    // OnWindowThread. With no dialog or no label the text is empty, and the comparison in the test
    // fails instead of crashing.
    QWidget* modal = QApplication::activeModalWidget();
    auto* text = modal != nullptr ? modal->findChild<QLabel*>("ProgressText") : nullptr;
    return text != nullptr ? text->text() : QString();
}

// Sees, at every job, what the window shows meanwhile.
class WatchingPrinter : public RawPrinter {
  public:
    // Called on the print's thread. The lists filled inside the look need no lock, because this
    // thread waits meanwhile, and each job adds one entry to every list, so an index means the
    // same job in all of them.
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting&) override {
        EXPECT_NE(QThread::currentThread(), qApp->thread());  // the window answers meanwhile
        jobs.emplace_back(bytes);
        OnWindowThread([this] {
            QWidget* modal = QApplication::activeModalWidget();
            shown.push_back(ShownProgress());
            sizes.push_back(modal != nullptr ? modal->size() : QSize());
            titles.push_back(modal != nullptr ? modal->windowTitle() : QString());
            QWidget* focus = modal != nullptr ? modal->focusWidget() : nullptr;
            focused.push_back(focus != nullptr ? focus->objectName() : QString());
        });
        return {};
    }
    std::vector<std::string> jobs;
    std::vector<QString> shown;
    std::vector<QSize> sizes;
    std::vector<QString> titles;
    std::vector<QString> focused;
};

TEST_F(MainWindowTest, ProgressIsShownWhilePrinting) {
    WatchingPrinter watching;
    ASSERT_NO_FATAL_FAILURE(PrintOneCellBookOn(watching));

    // The control line, a separator and a blank line before row 1, rows 1 to 10, the feeds.
    ASSERT_EQ(watching.jobs.size(), 1u + 2u + 10u + 5u);
    // "sent N of M": the lines of the print file and the paper feeds.
    for (std::size_t job = 0; job < watching.shown.size(); ++job) {
        // The rows stand at 10 of 10 from the first job on, as the sheet is read before anything
        // is sent. The job in hand is not counted yet, so job 0 sees "0 из 18" and job 17 sees "17
        // из 18".
        EXPECT_EQ(watching.shown[job], ProgressText(10, 10, static_cast<int>(job), 18)) << job;
    }
    EXPECT_EQ(watching.titles, std::vector<QString>(watching.jobs.size(), "Печать"));
    // In front with the focus on "Отмена", so that Esc reaches it.
    for (const QString& focused : watching.focused) {
        EXPECT_EQ(focused, "CancelPrint");
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // gone after the print
}

// Feeds the dialog by hand, without a print, to check that it reserves room for long counts when
// it is built and does not resize while they grow.
TEST_F(MainWindowTest, ProgressShowsSevenDigitCountsWhole) {
    TMainForm& form = Start();
    PrintProgressDialog progress(&form);
    PrintProgress watchers = progress.Watchers();
    auto* text = progress.findChild<QLabel*>("ProgressText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(progress.font(), form.font());
    const QSize before = progress.size();
    progress.SetRowsInRange(2345678);
    watchers.rowsLaidOut(1234567);
    // The total of lines is not handed over as a number: every written line adds one. The five
    // paper feeds come on top, so 1234567 calls give the expected total of 1234572.
    for (int line = 0; line < 1234567; ++line) {
        watchers.lineWritten("x");
    }
    watchers.jobsSent(1234567);
    // Gives the dialog a turn of the event loop to bring its text up to date before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(text->text(), ProgressText(1234567, 2345678, 1234567, 1234572));
    EXPECT_GE(text->width(), text->sizeHint().width());
    EXPECT_GE(text->height(), text->sizeHint().height());
    EXPECT_TRUE(progress.rect().contains(text->geometry()));
    EXPECT_EQ(progress.size(), before);  // the room was there from the start
    Screenshot(progress, "print_progress");
}

// At job 3 the queue is full for a moment, and meanwhile the user clicks "Отмена" or presses
// Esc.
class CancellingPrinter : public RawPrinter {
  public:
    explicit CancellingPrinter(bool byEscape) : byEscape_(byEscape) {}
    // Two stored jobs mean that this is the third. The order matters: the cancel is given on the
    // window's thread first, then wait reports the full queue and brings back the user's answer,
    // and only then is the dialog looked at again.
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& wait) override {
        if (jobs.size() == 2) {
            OnWindowThread([this] {
                QWidget* modal = QApplication::activeModalWidget();
                auto* cancel =
                    modal != nullptr ? modal->findChild<QPushButton*>("CancelPrint") : nullptr;
                caption = cancel != nullptr ? WithoutMnemonic(cancel->text()) : QString();
                if (cancel != nullptr && !byEscape_) {
                    QTest::mouseClick(cancel, Qt::LeftButton);
                }
                if (modal != nullptr && byEscape_) {
                    // The key goes where the keyboard focus is, as a person's would.
                    QWidget* focused = QApplication::focusWidget();
                    QTest::keyClick(
                        focused != nullptr && modal->isAncestorOf(focused) ? focused : modal,
                        Qt::Key_Escape);
                }
                // Read right after the click or the key: the button must go grey at once, before
                // the print has noticed the cancel.
                cancelEnabled = cancel != nullptr && cancel->isEnabled();
            });
            const bool keepWaiting = wait();
            // This look is queued behind what wait told the window, so the dialog already shows
            // the line about the full queue.
            OnWindowThread([this] {
                QWidget* modal = QApplication::activeModalWidget();
                auto* text = modal != nullptr ? modal->findChild<QLabel*>("ProgressText") : nullptr;
                shown = ShownProgress();
                // The dialog grew to show the line of the full queue whole.
                fits = text != nullptr && text->width() >= text->sizeHint().width();
            });
            // The cancelled job is not kept, so jobs stays at 2. Were the answer to keep waiting,
            // the job would be taken like any other and the count in the test would show it.
            if (!keepWaiting) {
                return JobResult::Cancelled();
            }
        }
        jobs.emplace_back(bytes);
        return {};
    }
    std::vector<std::string> jobs;
    QString caption;
    QString shown;
    bool fits = false;
    // Starts as true, and fits as false, so that a look that never took place fails the test.
    bool cancelEnabled = true;  // after the click or the key

  private:
    bool byEscape_;
};

TEST_F(MainWindowTest, CancelOrEscEndsThePrintBetweenLinesAndSaysSo) {
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Esc" : "the button");
        messages_.clear();
        CancellingPrinter cancelling(byEscape);
        ASSERT_NO_FATAL_FAILURE(PrintOneCellBookOn(cancelling));

        EXPECT_EQ(cancelling.caption, QString("Отмена"));
        EXPECT_FALSE(cancelling.cancelEnabled);
        // Two lines are sent and the third waits, so the same moment reads as 2 in the count and
        // as "строка 3" in the line about the queue. The closing message then names 2, the last
        // line that went out.
        EXPECT_EQ(cancelling.shown, ProgressText(10, 10, 2, 18) +
                                        "\nОчередь принтера заполнена: строка 3 из 18 ждёт места");
        EXPECT_TRUE(cancelling.fits);
        EXPECT_EQ(cancelling.jobs.size(), 2u);
        EXPECT_EQ(Messages(MessageKind::Error),
                  std::vector<std::string>{"Печать прервана после строки 2 из 18."});
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        form_.reset();
    }
}

// Several files selected in the file list: "Печать" prints each as a print of its own, in the
// list's order, the progress naming the file; a failing one is named and the others print.
TEST_F(MainWindowTest, SelectedFilesPrintOneAfterTheOther) {
    const char* const longName = "c, a name longer than the dialog.xls";
    for (const char* name : {"a.xls", "b.xls", longName}) {
        WriteFile(name);
    }
    QDir::setCurrent(work_);
    WatchingPrinter watching;
    MainFormParts parts = Parts();
    parts.printer = &watching;
    form_ = OpenMainWindow(std::move(parts));
    ASSERT_NE(form_, nullptr);
    const std::string directory = form_->Directory().toStdString();
    for (const char* name : {"a.xls", longName}) {
        auto sheet = std::make_shared<MemoryWorksheet>();
        sheet->Set(1, 1, Value::Text(std::string("file ") + name));
        state_->files[directory + "/" + name] = sheet;
    }
    // Makes opening b.xls fail. It lies between the two good files in the list, so the test also
    // shows that the print goes on after a failure.
    state_->fileProblems[directory + "/b.xls"] = "the file is empty";
    auto& list = *Child<QListWidget>(*form_, "FileListBox1");
    auto& print = *Child<QToolButton>(*form_, "SpeedButton2");
    // Each alone first.
    std::vector<std::vector<std::string>> alone;
    // Rows 0 and 2 are a.xls and the long name; b.xls, the failing one, is at 1. The jobs of each
    // file printed alone are the measure for the joint print below.
    for (int row : {0, 2}) {
        ClickItem(list, row);
        watching.jobs.clear();
        QTest::mouseClick(&print, Qt::LeftButton);
        alone.push_back(watching.jobs);
    }
    ASSERT_TRUE(messages_.empty());
    ASSERT_EQ(alone[0].size(), 18u);
    // If both files gave the same jobs, the comparison below could not tell in which order they
    // were printed.
    ASSERT_NE(alone[0], alone[1]);

    // The files are clicked in the order 2, 0, 1 so that the order of the clicks differs from the
    // order of the list, which is the one the print and the name edit must follow.
    ClickItem(list, 2);
    ClickItem(list, 0, Qt::ControlModifier);
    ClickItem(list, 1, Qt::ControlModifier);
    EXPECT_EQ(list.selectedItems().size(), 3);
    EXPECT_EQ(Child<QLineEdit>(*form_, "Edit1")->text(), "a.xls");
    watching.jobs.clear();
    watching.shown.clear();
    watching.sizes.clear();
    QTest::mouseClick(&print, Qt::LeftButton);

    // The joint print must be exactly the two single prints in a row, 18 and 18 jobs, with nothing
    // sent for b.xls.
    std::vector<std::string> expected = alone[0];
    expected.insert(expected.end(), alone[1].begin(), alone[1].end());
    EXPECT_EQ(watching.jobs, expected);
    EXPECT_EQ(Messages(MessageKind::Error),
              std::vector<std::string>{"Напечатано книг: 2 из 3; не напечатаны:\n" + directory +
                                       "/b.xls: the file is empty."});
    // The progress names the file in print, its counts from 0 again.
    ASSERT_EQ(watching.shown.size(), expected.size());
    for (std::size_t job = 0; job < watching.shown.size(); ++job) {
        const bool first = job < alone[0].size();
        const QString& shown = watching.shown[job];
        EXPECT_TRUE(shown.contains(first ? "a.xls" : longName)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(first ? longName : "a.xls")) << shown.toStdString();
        // The count starts again with the second file: job 20 is the third of that file, so 20 -
        // 18 gives ": 2 из ".
        EXPECT_TRUE(shown.contains(QString(": %1 из ").arg(first ? job : job - alone[0].size())))
            << shown.toStdString();
    }
    // The room for every file's line was there from the start.
    ASSERT_FALSE(watching.sizes.empty());
    EXPECT_TRUE(std::all_of(watching.sizes.begin(), watching.sizes.end(),
                            [&](const QSize& size) { return size == watching.sizes.front(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(form_->Printing().HeldApp(), nullptr);

    // A name typed over the choice is the one printed.
    messages_.clear();
    // Typing a name drops the selection in the list, so the print button has one choice to follow
    // and prints only the typed file.
    Retype(*Child<QLineEdit>(*form_, "Edit1"), longName);
    EXPECT_TRUE(list.selectedItems().isEmpty());
    watching.jobs.clear();
    QTest::mouseClick(&print, Qt::LeftButton);
    EXPECT_EQ(watching.jobs, alone[1]);
    EXPECT_TRUE(messages_.empty());
}

// The inode of a file: the settings are written whole into a new file put in its place, so a
// write changes it even when the bytes stay the same.
ino_t InodeOf(const std::string& path) {
    // The word struct is needed because the function stat hides the type of the same name. A file
    // that cannot be examined gives 0.
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// "Печать" and "Просмотр" print what the window shows: a last row typed and not yet committed
// (the focus still in its edit) is stored first and the print ends at it; a print of unchanged
// values writes nothing.
TEST_F(MainWindowTest, TypedUncommittedLastRowPrintsOnlyToIt) {
    WriteFile("book.xls");
    auto sheet = std::make_shared<MemoryWorksheet>();
    // Each row carries its own text, so the printed text shows where the print ended. With 31 rows
    // no other text begins with "row5" or "row6".
    for (int row = 1; row <= 31; ++row) {
        sheet->Set(1, row, Value::Text("row" + std::to_string(row)));
    }
    for (const char* button : {"SpeedButton2", "PreviewButton"}) {
        SCOPED_TRACE(button);
        TMainForm& form = Start();
        state_->files[(form.Directory() + "/book.xls").toStdString()] = sheet;
        ClickItem(*Child<QListWidget>(form, "FileListBox1"), 0);
        // A first print with 31 stores that value and sends 39 jobs. The 5 typed next therefore
        // differs from the settings, and a print that used the stored value would run on to row
        // 31.
        Retype(*Child<QLineEdit>(form, "Finrow"), "31");
        QTest::mouseClick(Child<QToolButton>(form, "SpeedButton2"), Qt::LeftButton);
        ASSERT_EQ(printer_.jobs.size(), 1u + 2u + 31u + 5u);
        printer_.jobs.clear();

        Retype(*Child<QLineEdit>(form, "Finrow"), "5");
        // Checks that the edit still has the focus, which is what makes the 5 an uncommitted
        // value.
        ASSERT_EQ(form.focusWidget(), Child<QLineEdit>(form, "Finrow"));
        QTest::mouseClick(Child<QToolButton>(form, button), Qt::LeftButton);
        EXPECT_TRUE(messages_.empty());
        std::string all;
        if (std::string(button) == "SpeedButton2") {
            // The start codes, a separator and a blank line before row 1, rows 1 to 5, the feeds.
            EXPECT_EQ(printer_.jobs.size(), 1u + 2u + 5u + 5u);
            for (const std::string& job : printer_.jobs) {
                all += job;
            }
        } else {
            ASSERT_NE(form.Preview(), nullptr);
            all = form.Preview()->Text().toStdString();
            EXPECT_TRUE(printer_.jobs.empty());
        }
        EXPECT_NE(all.find("row5"), std::string::npos);
        EXPECT_EQ(all.find("row6"), std::string::npos);
        EXPECT_EQ(ReadStoredProfile(registryPath_, 1).finrow, 5);
        EXPECT_FALSE(Child<QToolButton>(form, "UndoSet")->isEnabled());

        // The inode is noted after the print that stored the 5, and the second click changes no
        // value, so the settings file must still be the same one.
        const ino_t stored = InodeOf(registryPath_);
        QTest::mouseClick(Child<QToolButton>(form, button), Qt::LeftButton);
        EXPECT_EQ(InodeOf(registryPath_), stored);
        printer_.jobs.clear();
        form_.reset();
    }
}

// A value that cannot be stored stops the print before anything is sent: the message names
// the field, the field takes the focus with its text selected, and nothing is stored.
TEST_F(MainWindowTest, RefusedValueStopsThePrintNamingItsField) {
    WriteFile("book.xls");
    auto sheet = std::make_shared<MemoryWorksheet>();
    sheet->Set(1, 1, Value::Text("x"));
    struct Case {
        const char* edit;
        const char* text;
        const char* message;
    };
    // An empty text, a number with a letter after it, and digits only but beyond the largest
    // 32-bit integer, 2147483647, are all refused with the same wording and the field's own name.
    const Case cases[] = {
        {"Finrow", "", "Поле «последняя строка»: '' — не целое число."},
        {"Startrow", "5x", "Поле «первая строка»: '5x' — не целое число."},
        {"Tabstart", "99999999999",
         "Поле «первая строка заголовка таблицы»: '99999999999' — не "
         "целое число."},
    };
    for (const char* button : {"SpeedButton2", "PreviewButton"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(button) + " " + c.edit);
            TMainForm& form = Start();
            state_->files[(form.Directory() + "/book.xls").toStdString()] = sheet;
            ClickItem(*Child<QListWidget>(form, "FileListBox1"), 0);
            // The bytes are taken once the window is open, so whatever opening it may write is not
            // mistaken for a result of the refused print.
            const QByteArray stored = FileBytes(registryPath_);
            auto* edit = Child<QLineEdit>(form, c.edit);
            Retype(*edit, c.text);
            // The focus is moved elsewhere first, so finding it in the edit afterwards shows that
            // the refusal put it there. Leaving the edit raises no message itself, as the single
            // one expected below proves.
            Child<QLineEdit>(form, "Edit1")->setFocus();
            QTest::mouseClick(Child<QToolButton>(form, button), Qt::LeftButton);
            EXPECT_EQ(Messages(MessageKind::Error), std::vector<std::string>{c.message});
            EXPECT_TRUE(printer_.jobs.empty());
            EXPECT_EQ(form.Preview(), nullptr);
            EXPECT_EQ(FileBytes(registryPath_), stored);
            EXPECT_EQ(form.focusWidget(), edit);
            EXPECT_EQ(edit->selectedText(), c.text);
            messages_.clear();
            form_.reset();
        }
    }
}

// The mask, nothing or blanks in the file name edit choose no file: the message says how to
// choose one, and nothing prints.
TEST_F(MainWindowTest, NoFileChosenSaysToChooseOne) {
    // Any mask counts as no choice, "*.ods" as well as the "*.xls" the edit starts with, and
    // blanks count as an empty name.
    for (const char* name : {"*.xls", "", "  ", "*.ods"}) {
        SCOPED_TRACE(name);
        TMainForm& form = Start();
        Child<QLineEdit>(form, "Edit1")->setText(name);
        QTest::mouseClick(Child<QToolButton>(form, "SpeedButton2"), Qt::LeftButton);
        EXPECT_EQ(Messages(MessageKind::Error),
                  std::vector<std::string>{
                      "Книга не выбрана: выберите файл в списке файлов или введите его имя либо "
                      "отметьте «Файл уже открыт и активен»."});
        EXPECT_TRUE(printer_.jobs.empty());
        EXPECT_TRUE(form.isVisible());
        messages_.clear();
        form_.reset();
    }
}

// A full path typed into the file name edit is the file printed, wherever the file list is.
TEST_F(MainWindowTest, FullPathTypedIsTakenAsTyped) {
    // The directory lies outside the one the window shows, so the file can be reached only through
    // the typed path.
    const QString elsewhere = temp_.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    QFile file(elsewhere + "/book.xls");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto sheet = std::make_shared<MemoryWorksheet>();
    sheet->Set(1, 1, Value::Text("elsewhere"));
    state_->files[(elsewhere + "/book.xls").toStdString()] = sheet;
    TMainForm& form = Start();
    Retype(*Child<QLineEdit>(form, "Edit1"), elsewhere + "/book.xls");
    EXPECT_EQ(form.WorkbookPath(), (elsewhere + "/book.xls").toStdString());
    QTest::mouseClick(Child<QToolButton>(form, "SpeedButton2"), Qt::LeftButton);
    EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_[0].text.toStdString());
    std::string all;
    for (const std::string& job : printer_.jobs) {
        all += job;
    }
    EXPECT_NE(all.find("elsewhere"), std::string::npos);
    // A name alone is still one of the current directory.
    Retype(*Child<QLineEdit>(form, "Edit1"), "book.xls");
    EXPECT_EQ(form.WorkbookPath(), (form.Directory() + "/book.xls").toStdString());
}

// A stored value of the wrong type ends the start before there is a window: OpenMainWindow returns
// null, and the message is of the start-up kind, which the tests tell apart from the window's own
// errors.
TEST_F(MainWindowTest, StartUpFailureIsAnApplicationError) {
    ASSERT_NO_FATAL_FAILURE(StoreStartrowOfWrongType());
    QDir::setCurrent(work_);
    EXPECT_EQ(OpenMainWindow(Parts()), nullptr);
    EXPECT_EQ(Messages(MessageKind::StartupError),
              std::vector<std::string>{"Недопустимый тип данных для 'startrow'"});
}

TEST(FileBrowse, ShortenedPathReplacesLeadingDirectories) {
    // Fonts and their metrics need a running Qt application even though no window is opened.
    TestApplication();
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const QString longPath = "/home/someone/documents/reports/2024/december/final";
    const QString shortened = ShortenedPath(longPath, metrics, 137);
    // The directories at the front are replaced and the last one is kept. A path that fits, or the
    // root alone, comes back unchanged.
    EXPECT_TRUE(shortened.startsWith("/.../")) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith("/final")) << shortened.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shortened), 137);
    EXPECT_EQ(ShortenedPath("/tmp", metrics, 137), "/tmp");
    EXPECT_EQ(ShortenedPath("/", metrics, 137), "/");
}

TEST(FileBrowse, DrivesAreTheRealFileSystemsAndHome) {
    TestApplication();
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkdir("my disk"));
    const QString disk = temp.filePath("my disk");
    // A file system can be mounted on a plain file. The file is really created, so that it is
    // turned down for being a file and not for being absent.
    QFile(temp.filePath("hostname")).open(QIODevice::WriteOnly);
    // Each pair is a mount point and its type of file system. The root and the disk are drives;
    // the kernel's and memory file systems are not; the home directory is added although no pair
    // names it.
    const QStringList drives = DrivesOf({{"/proc", "proc"},
                                         {"/", "ext4"},
                                         {disk, "vfat"},
                                         {temp.filePath("hostname"), "ext4"},
                                         {"/run", "tmpfs"},
                                         {"/sys", "sysfs"}});
    EXPECT_TRUE(drives.contains("/"));
    EXPECT_TRUE(drives.contains(disk));
    EXPECT_TRUE(drives.contains(QDir::homePath()));
    EXPECT_FALSE(drives.contains(temp.filePath("hostname")));  // a file is no drive
    EXPECT_FALSE(drives.contains("/proc"));
    EXPECT_FALSE(drives.contains("/run"));
    // The root contains this path too, but the deepest drive that holds it wins.
    EXPECT_EQ(DriveOf(disk + "/x", drives), disk);
    // This path begins with the same letters as the disk but lies beside it, in the temporary
    // directory, so it must get the drive of that directory: the comparison goes by whole
    // directory names.
    EXPECT_EQ(DriveOf(disk + "x", drives), DriveOf(temp.path(), drives));
    EXPECT_EQ(DriveOf("/media/other", drives), "/");
}

// Reads the mounts of the machine that runs the test, so it asserts only what holds on any of
// them.
TEST(FileBrowse, TheMountedDrivesAreDirectoriesWithTheRootAndHome) {
    TestApplication();
    const QStringList drives = MountedDrives();
    EXPECT_TRUE(drives.contains("/"));
    EXPECT_TRUE(drives.contains(QDir::homePath()));
    for (const QString& drive : drives) {
        // The home directory of an earlier test may be gone; every mounted drive is there.
        EXPECT_TRUE(drive == QDir::homePath() || QFileInfo(drive).isDir()) << drive.toStdString();
    }
}

}  // namespace
}  // namespace rivarad::testing
