/*
 * Checks that the preview shows, line for line, what a print would send, while nothing reaches the
 * printer. The window tests register an in-memory sheet under the path of an empty file, save the
 * profile, click the file and then the preview button, and compare the preview with the jobs in
 * printer_, the print file and the texts in messages_. Slow sheets of 20000 rows check that the
 * window keeps answering and that a cancel works. The last tests run the placing, decoding and
 * line store directly, without a window.
 */
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "field_caption.h"
#include "memory_sheet.h"
#include "preview_window.h"
#include "settings_dialog.h"
#include "text_file.h"
#include "value_edit.h"
#include "window_test_support.h"

namespace rivarad::testing {
namespace {

class PreviewTest : public WindowTest {
  protected:
    // A workbook of three rows: a header row, then a separator, then two table rows.
    TMainForm& StartWithBook() {
        // The file on disk stays empty and serves as the entry to click in the file list; the
        // cells come from the sheet registered below under the same path.
        QFile(work_ + "/book.xls").open(QIODevice::WriteOnly);
        auto sheet = std::make_shared<MemoryWorksheet>();
        // Set takes the column first, then the row: (2, 2) is B2, which prints beside "ab" in A2.
        // B1 is left unset.
        sheet->Set(1, 1, Value::Text("Имя"));
        sheet->Set(1, 2, Value::Text("ab"));
        sheet->Set(2, 2, Value::Integer(42));
        sheet->Set(1, 3, Value::Text("cd"));
        sheet->Set(2, 3, Value::Integer(7));
        TMainForm& form = Start();
        // The key must be the path as the form builds it, with the form's own folder, so it can be
        // made only after Start().
        state_->files[(form.Directory() + "/book.xls").toStdString()] = sheet;
        Child<QLineEdit>(form, "Fincol")->setText("B");
        Child<QLineEdit>(form, "Finrow")->setText("3");
        Child<QLineEdit>(form, "Tabstart")->setText("2");
        // Widths 6 and 5 make a printed row 11 characters wide, the figure the tests expect for
        // the separator and the widest line.
        form.Settings()->SetItems(WorkingList::ColsWidth, {"6", "5"});
        form.Settings()->SetItems(WorkingList::HorLines, {"2"});
        form.Settings()->SetItems(WorkingList::HorSpaces, {});
        // The settings are saved before the file is clicked; tests that change a setting
        // afterwards save again before they press the preview button.
        form.Store().SaveProfile();
        ClickItem(*Child<QListWidget>(form, "FileListBox1"), 0);
        return form;
    }
    // The whole registry file, for comparing before and after an action. A file that cannot be
    // opened reads as empty.
    QByteArray RegistryBytes() const {
        QFile file(QString::fromStdString(registryPath_));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PreviewTest, ShowsTheLinesThePrinterWouldPrint) {
    TMainForm& form = StartWithBook();
    EXPECT_EQ(Child<QToolButton>(form, "PreviewButton")->geometry(), QRect(305, 80, 80, 69));
    EXPECT_EQ(WithoutMnemonic(Child<QToolButton>(form, "PreviewButton")->text()), "Просмотр");
    EXPECT_EQ(Child<QToolButton>(form, "PreviewButton")->focusPolicy(), Qt::NoFocus);
    // Taken before the click, to show that a preview leaves the registry byte for byte as it was.
    const QByteArray registry = RegistryBytes();

    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    // The text after << is evaluated only when the assertion fails, that is when messages_ has a
    // first element, so front() is valid there.
    ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    EXPECT_TRUE(printer_.jobs.empty());  // nothing went to the printer
    EXPECT_EQ(RegistryBytes(), registry);
    ASSERT_NE(form.Preview(), nullptr);
    EXPECT_TRUE(form.Preview()->isVisible());
    const QStringList lines = form.Preview()->Text().split('\n');

    // The same print, sent to the printer, gives the lines to compare with: the print file's
    // lines, then the five paper feeds, one preview line for every job.
    QTest::mouseClick(Child<QToolButton>(form, "SpeedButton2"), Qt::LeftButton);
    // Five lines, namely the condensed-print byte, the header, the separator and two table rows,
    // then five paper feeds.
    ASSERT_EQ(printer_.jobs.size(), 5u + 5u);
    ASSERT_EQ(lines.size(), 10);
    QFile printFile(QString::fromStdString(printFilePath_));
    ASSERT_TRUE(printFile.open(QIODevice::ReadOnly));
    QList<QByteArray> fileLines = printFile.readAll().split('\n');
    // The print file ends with a line feed, so the split leaves one empty piece after it, which
    // has to go before the lines are counted.
    ASSERT_EQ(fileLines.takeLast(), "");
    ASSERT_EQ(fileLines.size(), 5);
    for (int i = 0; i < fileLines.size(); ++i) {
        ASSERT_TRUE(fileLines[i].endsWith('\r'));
        // Each piece still ends in a carriage return, since the split was at the line feed. It is
        // cut off for decoding and put back, with the line feed, for the comparison with the job.
        fileLines[i].chop(1);
        EXPECT_EQ(lines[i],
                  i == 0 ? QString() : PreviewLine(fileLines[i].toStdString(), codePages_))
            << i;
        EXPECT_EQ(printer_.jobs[static_cast<std::size_t>(i)], fileLines[i].toStdString() + "\r\n");
    }
    for (int i = 5; i < 10; ++i) {
        EXPECT_EQ(lines[i], "") << i;  // the paper moves out
    }
    EXPECT_EQ(lines[0], "");                          // the condensed-print byte takes no room
    // "Имя" fills three columns and the TAB runs to column 8, hence five blanks.
    EXPECT_EQ(lines[1], "Имя     ");                  // an empty header cell is a TAB
    EXPECT_EQ(lines[2], QString(11, QChar(0x2500)));  // the separator before row 2
    int widest = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, static_cast<int>(line.size()));
    }
    EXPECT_TRUE(lines[3].contains("ab") && lines[3].contains("42"));
    EXPECT_TRUE(lines[4].contains("cd") && lines[4].contains("7"));
    // The separator sets the width, 6 + 5 = 11; the header line reaches only 8.
    EXPECT_EQ(widest, 11);
    // As many lines as the print's "line N of M" counts: every job is one line on paper.
    EXPECT_TRUE(form.Preview()->Summary().startsWith("Строк: 10   Ширина: 11 символов"))
        << form.Preview()->Summary().toStdString();
    Screenshot(*form.Preview(), "preview_window");
}

// A profile's code page that lacks the sheet's letters: the open preview shows the lines in that
// page, with the count of "?" above them, and the print says it at its end.
TEST_F(PreviewTest, CodePageOfTheProfileAndTheCharactersItLacks) {
    TMainForm& form = StartWithBook();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    ASSERT_NE(form.Preview(), nullptr);
    EXPECT_TRUE(form.Preview()->Text().startsWith("\nИмя"));
    EXPECT_TRUE(form.Preview()->Missing().isEmpty());

    // The new page has to be saved in the profile before the next click. The same preview window
    // then shows the lines anew.
    form.Settings()->SetPageText(PageControl::CodePage, "437");
    form.Store().SaveProfile();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    // The three letters of "Имя" are not in page 437, so each becomes "?", and the count reported
    // below is 3.
    EXPECT_TRUE(form.Preview()->Text().startsWith("\n???")) << form.Preview()->Text().toStdString();
    // A text that ends in a quote gets no full stop, as in the error box.
    EXPECT_EQ(form.Preview()->Missing().toStdString(),
              "В кодовой странице 437 нет 3 символов, они печатаются как \"?\"");
    EXPECT_TRUE(form.Preview()->findChild<QLabel*>("PreviewMissing")->isVisible());

    QTest::mouseClick(Child<QToolButton>(form, "SpeedButton2"), Qt::LeftButton);
    // Job 0 is the condensed-print line, so the header is job 1. It holds the TAB itself, which
    // the preview shows as blanks.
    EXPECT_EQ(printer_.jobs.at(1), "???\t\r\n");
    // The preview added no message box, so this single notice comes from the print.
    EXPECT_EQ(Messages(MessageKind::Notice),
              std::vector<std::string>{
                  "В кодовой странице 437 нет 3 символов, они печатаются как \"?\""});
}

// A screen reader reads the lines as one read-only text, built from the lines as it asks:
// every part, character, word and line of it as in the text the window shows, and the places
// of its characters on the screen.
TEST_F(PreviewTest, TheLinesAreReadAsOneTextByAScreenReader) {
    TMainForm& form = StartWithBook();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    ASSERT_NE(form.Preview(), nullptr);
    auto* paper = Child<QAbstractScrollArea>(*form.Preview(), "PreviewText");
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(paper);
    ASSERT_NE(read, nullptr);
    QAccessibleTextInterface* text = read->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(read->role(), QAccessible::EditableText);
    EXPECT_TRUE(read->state().readOnly);
    EXPECT_TRUE(read->state().multiLine);
    EXPECT_EQ(read->text(QAccessible::Name), "Строки печати");

    const QString shown = form.Preview()->Text();
    ASSERT_TRUE(shown.contains("42"));
    ASSERT_EQ(text->characterCount(), shown.size());
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    // Each start is paired with ends in steps of 3, which keeps the number of pairs down. Both
    // loops include shown.size(), so empty ranges and the place after the last character are
    // covered too.
    for (int start = 0; start <= shown.size(); ++start) {
        for (int end = start; end <= shown.size(); end += 3) {
            EXPECT_EQ(text->text(start, end), shown.mid(start, end - start)) << start << "-" << end;
        }
    }
    // The stretches around every offset: the one at it holds it, the one before ends where it
    // begins, the one after begins where it ends; each is the text's own.
    for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        // Takes each stretch once, at the offset where it begins. Joined, they must give the whole
        // text again, which rules out gaps and overlaps between neighbours.
        QStringList stretches;
        for (int offset = 0; offset < shown.size(); ++offset) {
            int start = -1;
            int end = -1;
            const QString at = text->textAtOffset(offset, boundary, &start, &end);
            // A stretch is half open: start belongs to it, end does not. This is an ASSERT because
            // the comparisons below build on these two offsets.
            ASSERT_TRUE(start <= offset && offset < end) << boundary << " at " << offset;
            EXPECT_EQ(at, shown.mid(start, end - start)) << boundary << " at " << offset;
            if (start == offset) {
                stretches << at;
            }
            int beforeStart = -1;
            int beforeEnd = -1;
            const QString before =
                text->textBeforeOffset(offset, boundary, &beforeStart, &beforeEnd);
            int afterStart = -1;
            int afterEnd = -1;
            const QString after = text->textAfterOffset(offset, boundary, &afterStart, &afterEnd);
            // Without a boundary the whole text is one stretch, so nothing lies before or after it
            // at any offset.
            if (boundary == QAccessible::NoBoundary) {
                EXPECT_TRUE(before.isEmpty() && after.isEmpty());
                continue;
            }
            // The first stretch has none before it and the last none after it; the offset reported
            // is then -1 and the text is empty.
            EXPECT_EQ(beforeEnd, start > 0 ? start : -1) << boundary << " at " << offset;
            EXPECT_EQ(before, shown.mid(beforeStart, beforeEnd - beforeStart));
            EXPECT_EQ(afterStart, end < shown.size() ? end : -1) << boundary << " at " << offset;
            EXPECT_EQ(after, shown.mid(afterStart, afterEnd - afterStart));
        }
        EXPECT_EQ(stretches.join(QString()), shown) << boundary;
        int start = -1;
        int end = -1;
        // The offset just past the last character is a valid question as well: the stretch before
        // it ends exactly at the end of the text.
        text->textBeforeOffset(shown.size(), boundary, &start, &end);
        EXPECT_EQ(end, boundary == QAccessible::NoBoundary ? -1 : shown.size()) << boundary;
    }
    const QStringList lines = shown.split('\n');
    const int four = static_cast<int>(shown.indexOf("42"));
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->textAtOffset(four, QAccessible::WordBoundary, &start, &end), "42");
    // A line's stretch includes its line feed, which split() removed, so it is added back here.
    // Index 3 is the row with "ab" and 42, after the control line, the header and the separator.
    EXPECT_EQ(text->textAtOffset(four, QAccessible::LineBoundary, &start, &end), lines[3] + '\n');
    EXPECT_EQ(text->textAfterOffset(four, QAccessible::LineBoundary, &start, &end),
              lines[4] + '\n');

    // The "4" of "42" on the screen, and back.
    const QRect place = text->characterRect(four);
    // The accessible rectangle is in screen coordinates, so the viewport is mapped to the screen
    // before the two are compared.
    EXPECT_TRUE(QRect(paper->viewport()->mapToGlobal(QPoint(0, 0)), paper->viewport()->size())
                    .contains(place))
        << place.x() << "," << place.y();
    EXPECT_EQ(text->offsetAtPoint(place.center()), four);
    // There is no character at the end offset, so its rectangle is empty.
    EXPECT_EQ(text->characterRect(shown.size()), QRect());
}

TEST_F(PreviewTest, ShowsPageBreaksThePrinterAndSavesTextFiles) {
    TMainForm& form = StartWithBook();
    // This is the sheet StartWithBook() registered, shared and not copied, so the rows added here
    // are seen by the print although the file has already been clicked.
    auto sheet = state_->files.begin()->second;
    for (int r = 4; r <= 9; ++r) {
        sheet->Set(1, r, Value::Text("Ряд" + std::to_string(r)));
        sheet->Set(2, r, Value::Integer(r));
    }
    Child<QLineEdit>(form, "Finrow")->setText("9");
    TPSettings& settings = *form.Settings();
    Child<ValueEdit>(settings, "PageLength")->SetText("4");
    settings.SetItems(WorkingList::RepeatRows, {"2"});
    // The codes are decimal, three digits after a backslash: \027 is ESC (27) and \015 is SI (15),
    // as the preview's printer line spells them out below.
    Child<QLineEdit>(settings, "Setup")->setText("\\027M\\015");
    // The printer list is refreshed first, because the next line picks an entry by its index;
    // index 2 is the printer named "second".
    settings.RefreshPrinters();
    Child<QComboBox>(settings, "Printer")->setCurrentIndex(2);
    form.Store().SaveProfile();

    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    EXPECT_TRUE(printer_.jobs.empty());
    PreviewWindow& preview = *form.Preview();
    // The start codes' line, then pages of four lines: Имя, the separator, ab, cd; row 2
    // repeated and rows 4 to 6; row 2 and rows 7 to 9.
    const QStringList lines = preview.Text().split('\n');
    // One line of start codes and three pages of four lines make 13; the five paper feeds follow.
    ASSERT_EQ(lines.size(), 13 + 5);
    EXPECT_EQ(lines[0], "");  // ESC M SI print nothing
    EXPECT_TRUE(lines[3].contains("ab"));
    EXPECT_TRUE(lines[4].contains("cd") && lines[5].contains("ab") && lines[6].contains("Ряд4"));
    EXPECT_TRUE(lines[8].contains("Ряд6") && lines[9].contains("ab"));
    EXPECT_TRUE(lines[10].contains("Ряд7") && lines[12].contains("Ряд9"));
    EXPECT_TRUE(preview.Summary().endsWith("Страниц: 3")) << preview.Summary().toStdString();
    EXPECT_EQ(preview.PrinterLine(), "Принтер: second   Коды в начале: \\027M\\015 (ESC M SI)");
    Screenshot(preview, "preview_page_break");

    // Saved without the start codes and the paper feeds, pages after a form feed.
    const QString utf8 = temp_.filePath("preview.txt");
    preview.SaveAs(utf8, false);
    QFile saved(utf8);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The start codes' line is gone and the header comes first, its TAB kept as a TAB and not as
    // blanks, ended here by a bare line feed.
    EXPECT_TRUE(text.startsWith("Имя\t\n"));
    EXPECT_EQ(text.count('\f'), 2);
    // The 13 lines less the one with the start codes; the paper feeds are not saved either. The
    // two form feeds stand at the head of the lines that begin pages 2 and 3 and add no line of
    // their own.
    EXPECT_EQ(text.count('\n'), 12);
    EXPECT_TRUE(text.contains("\n\f ab"));

    // Through the button and its file dialog, in the printer's code page.
    const QString oem = temp_.filePath("preview-866.txt");
    // Must be queued before the click below, which does not return while the modal dialog is open.
    // The timer fires in the dialog's own event loop, picks the encoding by its filter and closes
    // the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectNameFilter("Текст в кодировке принтера (*.txt)");
        dialog->selectFile(oem);
        // Called by name because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    Child<QPushButton>(preview, "SaveButton")->click();
    QFile savedOem(oem);
    ASSERT_TRUE(savedOem.open(QIODevice::ReadOnly));
    const QByteArray bytes = savedOem.readAll();
    EXPECT_TRUE(bytes.startsWith("\x88\xAC\xEF\t\r\n"));  // Имя in 866
    // The same 12 lines as in the UTF-8 file, but ended with a carriage return and a line feed, as
    // the printer gets them.
    EXPECT_EQ(bytes.count("\r\n"), 12);
    EXPECT_TRUE(bytes.contains("\r\n\f ab"));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PreviewTest, OpensCentredOverTheWindowInsideTheScreen) {
    TMainForm& form = StartWithBook();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    ASSERT_NE(form.Preview(), nullptr);
    const QRect screen = form.screen()->availableGeometry();
    // The frame is counted in, so the title bar and borders must lie on the screen too.
    const QRect preview = form.Preview()->frameGeometry();
    EXPECT_TRUE(screen.contains(preview)) << preview.x() << "," << preview.y();
    // A preview larger than the screen cannot be centred over the window, so the distance is
    // checked only when it fits. The 2 pixels allow for rounding of the halves in both directions.
    if (preview.width() <= screen.width() && preview.height() <= screen.height()) {
        EXPECT_LE((preview.center() - form.frameGeometry().center()).manhattanLength(), 2);
    }
}

// A worksheet whose every bulk read takes a while, as an office's does for a large sheet.
class SlowSheet : public MemoryWorksheet {
  public:
    // Sleeps in the thread that calls it and then reads as the base class does, so the cells are
    // the same and only the time differs.
    CellBlock ReadBlock(int firstColumn, int lastColumn, int firstRow, int lastRow) override {
        QThread::msleep(kReadMilliseconds);
        return MemoryWorksheet::ReadBlock(firstColumn, lastColumn, firstRow, lastRow);
    }
    static constexpr int kReadMilliseconds = 300;
};

// Adds a sheet large and slow enough for the tests to act while its rows are still being read.
class LargePreviewTest : public PreviewTest {
  protected:
    // 20000 rows of two columns, read in blocks of 5000 rows, each read taking longer than the
    // window may go without answering.
    TMainForm& StartWithLargeBook() {
        QFile(work_ + "/large.xls").open(QIODevice::WriteOnly);
        auto sheet = std::make_shared<SlowSheet>();
        for (int r = 1; r <= kRows; ++r) {
            sheet->Set(1, r, Value::Text("row" + std::to_string(r)));
            sheet->Set(2, r, Value::Integer(r));
        }
        TMainForm& form = Start();
        state_->files[(form.Directory() + "/large.xls").toStdString()] = sheet;
        Child<QLineEdit>(form, "Fincol")->setText("B");
        Child<QLineEdit>(form, "Finrow")->setText(QString::number(kRows));
        form.Settings()->SetItems(WorkingList::ColsWidth, {"10", "8"});
        // With no separators or blank lines between rows, each sheet row gives one line, so row r
        // stands at index r of the preview, after the control line at index 0.
        form.Settings()->SetItems(WorkingList::HorLines, {});
        form.Settings()->SetItems(WorkingList::HorSpaces, {});
        form.Store().SaveProfile();
        ClickItem(*Child<QListWidget>(form, "FileListBox1"), 0);
        return form;
    }
    static constexpr int kRows = 20000;
};

TEST_F(LargePreviewTest, WindowAnswersAndShowsTheFirstLinesWhileTheRowsAreRead) {
    TMainForm& form = StartWithLargeBook();
    int ticks = 0;
    int linesSeenEarly = 0;  // lines shown in the preview while the rows were still read
    QString progressSeen;
    QString progressTitle;
    QTimer timer;
    timer.setInterval(20);
    // Runs while the click below is still being handled, and so only if the program processes
    // events between or during the reads. Each value is kept from the first tick that finds
    // something; the window and the progress label may not exist yet in earlier ticks.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (form.Preview() != nullptr && form.Preview()->isVisible() && linesSeenEarly == 0) {
            linesSeenEarly = static_cast<int>(form.Preview()->Text().count('\n'));
        }
        if (progressSeen.isEmpty()) {
            auto* text = form.findChild<QLabel*>("ProgressText");
            progressSeen = text != nullptr && text->isVisible() ? text->text() : QString();
            progressTitle = text != nullptr ? text->window()->windowTitle() : QString();
        }
    });
    timer.start();
    // Returns only when the preview is finished, so the checks after it see the complete text.
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    timer.stop();
    ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    // Four reads of 300 ms: the timer fired all along, not only once the preview was done.
    EXPECT_GE(ticks, 10);
    EXPECT_GT(linesSeenEarly, 0);
    EXPECT_LT(linesSeenEarly, kRows);
    // The box says what it does: it reads the rows for the preview and sends nothing.
    EXPECT_TRUE(progressSeen.startsWith("Строк листа прочитано: ")) << progressSeen.toStdString();
    EXPECT_TRUE(progressSeen.endsWith(QStringLiteral(" из %1").arg(kRows)))
        << progressSeen.toStdString();
    EXPECT_FALSE(progressSeen.contains("принтер")) << progressSeen.toStdString();
    EXPECT_EQ(progressTitle, "Просмотр");
    const QStringList lines = form.Preview()->Text().split('\n');
    // The control line, 20000 rows and five paper feeds: 20006 lines.
    ASSERT_EQ(lines.size(), 1 + kRows + 5);
    EXPECT_TRUE(lines[kRows].contains("row20000")) << "[" << lines[kRows].toStdString() << "]";
    EXPECT_TRUE(Child<QPushButton>(*form.Preview(), "SaveButton")->isEnabled());
}

TEST_F(LargePreviewTest, CancelStopsThePreviewBetweenTwoRows) {
    TMainForm& form = StartWithLargeBook();
    QTimer timer;
    timer.setInterval(50);
    bool clicked = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* cancel = form.findChild<QPushButton*>("CancelPrint");
        // The flag is set before the click, because the timer can fire again while the click is
        // handled; the button is pressed once at most.
        if (!clicked && cancel != nullptr && cancel->isVisible()) {
            clicked = true;
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    timer.start();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    timer.stop();
    // Without this the test could not tell a cancelled preview from one that never showed its
    // button.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(Messages(MessageKind::Error),
              std::vector<std::string>{"Печать прервана до отправки строк на принтер."});
    // What was laid out stays in view, said to be incomplete, and cannot be saved.
    ASSERT_NE(form.Preview(), nullptr);
    // A finished preview would have 20005 line breaks, more than kRows.
    EXPECT_LT(form.Preview()->Text().count('\n'), kRows);
    EXPECT_TRUE(form.Preview()->Summary().endsWith(
        QCoreApplication::translate("PreviewWindow", "(incomplete: the print stopped)")))
        << form.Preview()->Summary().toStdString();
    EXPECT_FALSE(Child<QPushButton>(*form.Preview(), "SaveButton")->isEnabled());
    // The progress box must be gone after the cancel, or it would go on blocking the main window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(PreviewPlace, CentredOverTheWindowAndKeptOnTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize preview(740, 480);
    struct Case {
        const char* what;
        QRect over;
        QPoint placed;
    };
    // First case: the window's centre is 440 + 200 = 640 across and 300 + 223 = 523 down, and the
    // preview's halves, 369 and 239, give 271 and 284. In the second the centred place would be
    // 701, 554, held back to 1280 - 740 = 540 and 1024 - 480 = 544. In the third it would be
    // negative and becomes 0.
    const Case cases[] = {
        {"window in the middle", {440, 300, 401, 448}, {271, 284}},
        {"window at the bottom right", {870, 570, 401, 448}, {540, 544}},
        {"window at the top left", {0, 0, 401, 448}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlacedOver(preview, c.over, screen), c.placed) << c.what;
    }
    // Larger than the screen both ways, the preview starts at the screen's top left corner.
    EXPECT_EQ(PlacedOver({1500, 1100}, {440, 300, 401, 448}, screen), QPoint(0, 0));
    // This screen begins at x = 1280 and the window lies to the left of it: the centred x of -69
    // is raised to 1280, while y, 100 + 223 - 239 = 84, already fits.
    EXPECT_EQ(PlacedOver(preview, {100, 100, 401, 448}, {1280, 0, 1024, 768}), QPoint(1280, 84));
}

TEST_F(PreviewTest, EscClosesAndPreviewBringsItToTheFront) {
    TMainForm& form = StartWithBook();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    PreviewWindow* preview = form.Preview();
    ASSERT_NE(preview, nullptr);
    QApplication::setActiveWindow(preview);
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    // The key goes to the text area, which has to let Esc through for the window to close.
    QTest::keyClick(preview->findChild<QWidget*>("PreviewText"), Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());

    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    EXPECT_TRUE(preview->isVisible());
    preview->showMinimized();
    QApplication::setActiveWindow(&form);
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    // A minimised preview is restored and activated, not replaced by a second window.
    EXPECT_EQ(form.Preview(), preview);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(preview));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PreviewTest, ClosesAndReopens) {
    TMainForm& form = StartWithBook();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    PreviewWindow* first = form.Preview();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->close());
    EXPECT_FALSE(first->isVisible());
    Child<QLineEdit>(form, "Finrow")->setText("2");
    form.Store().SaveProfile();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    // Closing only hides the preview: the form keeps the same object and fills it again, so the
    // pointer from the first click stays valid.
    EXPECT_EQ(form.Preview(), first);
    EXPECT_TRUE(first->isVisible());
    // With the last row now 2 there remain the control line, the header, the separator and one
    // table row, then the five feeds.
    EXPECT_EQ(first->Text().split('\n').size(), 4 + 5);
    EXPECT_TRUE(printer_.jobs.empty());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PreviewTest, FailuresAreReportedLikeAPrint) {
    // The form is started without a book, so the file name is still the mask.
    TMainForm& form = Start();
    const QByteArray registry = RegistryBytes();
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"),
                      Qt::LeftButton);  // "*.xls" names no workbook
    const std::vector<std::string> errors = Messages(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("Книга не выбрана: "), 0u) << errors[0];
    EXPECT_EQ(form.Preview(), nullptr);
    EXPECT_TRUE(printer_.jobs.empty());
    EXPECT_EQ(RegistryBytes(), registry);

    // Set in the dialog's list and not saved. No workbook is chosen either, yet the newest error
    // is about the width.
    form.Settings()->SetItems(WorkingList::ColsWidth, {"x"});
    QTest::mouseClick(Child<QToolButton>(form, "PreviewButton"), Qt::LeftButton);
    // Refused before the print begins, as the settings dialog's OK refuses it.
    EXPECT_EQ(Messages(MessageKind::Error).back(),
              "Ширина столбца, элемент 1: 'x' — не целое число.");
    EXPECT_EQ(RegistryBytes(), registry);
}

TEST(PreviewLines, DecodesTheBytesAsPrinted) {
    const CodePageConverter cp866(CodePages{1251, 866});
    // A TAB runs to the next multiple of 8: after "a" it takes 7 blanks, after "12345678" it takes
    // 8, since column 8 is itself a stop. Control bytes such as 0x0f take no column, and the other
    // bytes are decoded by the printer's page, 866.
    const std::pair<std::string, QString> cases[] = {
        {"\x0f", ""},
        {"\x8f\xe0\xa8", "При"},
        {"\xc4\xc4\xc4", QString(3, QChar(0x2500))},
        {"a\tb", "a       b"},
        {"12345678\tx", "12345678        x"},
        {"\t", "        "},
        {"\x8f\t\xc4", "П       ─"},
        {" ", " "},
        {"", ""},
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(PreviewLine(bytes, cp866), shown) << bytes;
    }
}

// The preview's lines from the print's jobs alone, and from the print file's lines as they are
// laid out followed by the jobs: either way one line per job, and the same text file as the
// print's own.
TEST(PreviewLines, OneLinePerJobTheSameEitherWay) {
    const CodePageConverter cp437(CodePages{1252, 437});
    // Six lines of the print and five bare line feeds for the paper, 11 jobs. The form feed in
    // "\fx" begins page 2.
    const std::vector<std::string> jobs = {"\x1bM\x0f\r\n",
                                           "abc\r\n",
                                           "\xc4\xc4\r\n",
                                           "a\tb\r\n",
                                           "\fx\r\n",
                                           "\r\n",
                                           "\n",
                                           "\n",
                                           "\n",
                                           "\n",
                                           "\n"};
    for (const bool laidOutFirst : {false, true}) {
        PreviewLines lines;
        // Clear() must drop this line, or the count and the texts below would be off by one.
        lines.AppendLine("stale");
        lines.Clear();
        PreviewPrinter printer(lines);
        if (laidOutFirst) {
            // The first six jobs without their "\r\n", as the layout hands them over. When the
            // same lines then arrive as jobs they must not be added twice, so the count stays at
            // 11.
            for (std::size_t i = 0; i < 6; ++i) {
                lines.AppendLine(std::string_view(jobs[i]).substr(0, jobs[i].size() - 2));
            }
        }
        for (const std::string& job : jobs) {
            EXPECT_TRUE(printer.SubmitJob(job).Accepted());
        }
        ASSERT_EQ(lines.Count(), static_cast<int>(jobs.size())) << laidOutFirst;
        QStringList shown;
        for (int i = 0; i < lines.Count(); ++i) {
            shown << lines.Shown(i, cp437);
        }
        // The escape sequence ESC M and the SI byte leave the first line empty, and the form feed
        // before "x" is not shown.
        EXPECT_EQ(shown, QStringList({"", "abc", "──", "a       b", "x", "", "", "", "", "", ""}));
        // The widest line is "a", 7 blanks and "b".
        EXPECT_EQ(lines.Widest(), 9);
        EXPECT_EQ(lines.Pages(), 2);
        EXPECT_EQ(lines.PageStartsBetween(0, 100), std::vector<int>{4});
        EXPECT_TRUE(lines.PageStartsBetween(5, 100).empty());
        for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Oem}) {
            // The text file built from the stored lines must equal the one built from the raw
            // jobs, in both encodings.
            EXPECT_EQ(lines.TextFile(encoding, cp437), TextFileOfJobs(jobs, encoding, cp437));
        }
    }
}

TEST(PreviewLines, WidthCountedAsShown) {
    const CodePageConverter cp866(CodePages{1251, 866});
    // The literal is split after \x1b because a hex escape takes every hex digit that follows, and
    // "b" would be read as part of it.
    for (const std::string bytes : {"", "\x0f", "abc", "\x8f\t\xc4", "12345678\tx", "\t\t",
                                    "a\x1b"
                                    "b\tc",
                                    "\x7f\xff"}) {
        // PreviewWidth counts from the bytes alone, without a code page, so it has to treat TABs
        // and control bytes just as PreviewLine does.
        EXPECT_EQ(PreviewWidth(bytes), PreviewLine(bytes, cp866).size()) << bytes;
    }
}

}  // namespace
}  // namespace rivarad::testing
