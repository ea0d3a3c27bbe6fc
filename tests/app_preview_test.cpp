/*
 * Checks that the print preview shows what a print would send, without printing or changing the
 * stored settings. The window tests start the form, most of them with a small in-memory workbook,
 * press the preview button and then read the preview's text, the reported messages, the printer's
 * jobs and the registry bytes. The other tests call the functions beneath the window directly:
 * fixed rectangles for its placing, raw printer bytes for the decoding of lines.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QToolButton>

#include "app_test_support.h"
#include "memory_sheet.h"
#include "preview_window.h"
#include "settings_dialog.h"

namespace rivarad::testing {
namespace {

class PreviewTest : public WindowTest {
  protected:
    // A workbook of three rows: a header row, then a separator, then two table rows.
    TMainForm& StartWithBook() {
        // The file stays empty and just gives the file list an entry to click; the cells come from
        // the memory sheet. The temporary QFile closes it at the end of the statement.
        QFile(work_ + "/book.xls").open(QIODevice::WriteOnly);
        auto sheet = std::make_shared<MemoryWorksheet>();
        // Set takes the column before the row: (1, 3) and (2, 3) are A3 and B3. B1 is left unset,
        // which gives the empty header cell.
        sheet->Set(1, 1, Value::Text("Имя"));
        sheet->Set(1, 2, Value::Text("ab"));
        sheet->Set(2, 2, Value::Integer(42));
        sheet->Set(1, 3, Value::Text("cd"));
        sheet->Set(2, 3, Value::Integer(7));
        TMainForm& form = Start();
        // The key is built from the form's own directory, so the sheet can be registered only
        // after Start.
        state_->files[(form.Directory() + "/book.xls").toStdString()] = sheet;
        form.Fincol->setText("B");
        form.Finrow->setText("3");
        form.Tabstart->setText("2");
        // The widths 6 and 5 add up to the 11 characters expected of the separator and of the
        // widest line.
        form.Settings()->SetItems(WorkingList::ColsWidth, {"6", "5"});
        form.Settings()->SetItems(WorkingList::HorLines, {"2"});
        form.Settings()->SetItems(WorkingList::HorSpaces, {});
        form.Store().SaveProfile();
        // Without this click the form still holds the pattern "*.xls" instead of a workbook, the
        // case tested in FailuresAreReportedLikeAPrint.
        ClickItem(*form.FileListBox1, 0);
        return form;
    }
    QByteArray RegistryBytes() const {
        QFile file(QString::fromStdString(registryPath_));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PreviewTest, ShowsTheLinesThePrinterWouldPrint) {
    TMainForm& form = StartWithBook();
    EXPECT_EQ(form.PreviewButton->geometry(), QRect(305, 80, 80, 69));
    EXPECT_EQ(form.PreviewButton->text(), "Просмотр");
    EXPECT_EQ(form.PreviewButton->focusPolicy(), Qt::NoFocus);
    // Taken before the click, so that the comparison below shows that a preview writes nothing to
    // the registry.
    const QByteArray registry = RegistryBytes();

    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
    ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    EXPECT_TRUE(printer_.jobs.empty());  // nothing went to the printer
    EXPECT_EQ(RegistryBytes(), registry);
    ASSERT_NE(form.Preview(), nullptr);
    EXPECT_TRUE(form.Preview()->isVisible());
    const QStringList lines = form.Preview()->Text().split('\n');

    // The same print, sent to the printer, gives the lines to compare with.
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    // Five jobs carry the lines; the other five are the paper feeds, which the preview leaves out.
    ASSERT_EQ(printer_.jobs.size(), 5u + 5u);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "");                          // the condensed-print byte takes no room
    EXPECT_EQ(lines[1], "Имя     ");                  // an empty header cell is a TAB
    EXPECT_EQ(lines[2], QString(11, QChar(0x2500)));  // the separator before row 2
    int widest = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (i >= 3) {
            std::string job = printer_.jobs[static_cast<std::size_t>(i)];
            // Drops the closing "\r\n" of the job, which has no counterpart in the preview's split
            // text.
            job.resize(job.size() - 2);
            EXPECT_EQ(lines[i].toStdString(), codePages_.OemToUtf8(job)) << i;
        }
        widest = std::max(widest, static_cast<int>(lines[i].size()));
    }
    EXPECT_TRUE(lines[3].contains("ab") && lines[3].contains("42"));
    EXPECT_TRUE(lines[4].contains("cd") && lines[4].contains("7"));
    EXPECT_EQ(widest, 11);
    EXPECT_TRUE(form.Preview()->Summary().startsWith("Строк: 5   Ширина: 11 символов"))
        << form.Preview()->Summary().toStdString();
    Screenshot(*form.Preview(), "preview_window");
}

TEST_F(PreviewTest, OpensCentredOverTheWindowInsideTheScreen) {
    TMainForm& form = StartWithBook();
    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
    ASSERT_NE(form.Preview(), nullptr);
    const QRect screen = form.screen()->availableGeometry();
    const QRect preview = form.Preview()->frameGeometry();
    EXPECT_TRUE(screen.contains(preview)) << preview.x() << "," << preview.y();
    // A preview larger than the screen cannot be centred over the form. The tolerance of 2 absorbs
    // the rounding of halved sizes.
    if (preview.width() <= screen.width() && preview.height() <= screen.height()) {
        EXPECT_LE((preview.center() - form.frameGeometry().center()).manhattanLength(), 2);
    }
}

TEST(PreviewPlace, CentredOverTheWindowAndKeptOnTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize preview(740, 480);
    struct Case {
        const char* what;
        QRect over;
        QPoint placed;
    };
    // Centring gives x = 440 + (401 - 740) / 2 = 271 and y = 300 + (448 - 480) / 2 = 284. At the
    // bottom right it would give (701, 554), which is held back to 1280 - 740 = 540 and 1024 - 480
    // = 544; at the top left both would be negative and become 0.
    const Case cases[] = {
        {"window in the middle", {440, 300, 401, 448}, {271, 284}},
        {"window at the bottom right", {870, 570, 401, 448}, {540, 544}},
        {"window at the top left", {0, 0, 401, 448}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlacedOver(preview, c.over, screen), c.placed) << c.what;
    }
    // When the preview is larger than the screen, its top left corner stays visible.
    EXPECT_EQ(PlacedOver({1500, 1100}, {440, 300, 401, 448}, screen), QPoint(0, 0));
    // On a screen that starts at x = 1280, the centred x of -69 is raised to 1280, while y = 100 -
    // 16 = 84 already fits.
    EXPECT_EQ(PlacedOver(preview, {100, 100, 401, 448}, {1280, 0, 1024, 768}), QPoint(1280, 84));
}

TEST_F(PreviewTest, ClosesAndReopens) {
    TMainForm& form = StartWithBook();
    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
    PreviewWindow* first = form.Preview();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->close());
    EXPECT_FALSE(first->isVisible());
    form.Finrow->setText("2");
    form.Store().SaveProfile();
    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
    // Closing merely hides the window: the same object is filled again and shown.
    EXPECT_EQ(form.Preview(), first);
    EXPECT_TRUE(first->isVisible());
    // One row fewer leaves four lines: the setup byte, the header, the separator and row 2.
    EXPECT_EQ(first->Text().split('\n').size(), 4);
    EXPECT_TRUE(printer_.jobs.empty());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PreviewTest, FailuresAreReportedLikeAPrint) {
    TMainForm& form = Start();
    const QByteArray registry = RegistryBytes();
    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);  // "*.xls" names no workbook
    const std::vector<std::string> errors = Messages(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("*.xls"), std::string::npos);
    EXPECT_EQ(form.Preview(), nullptr);
    EXPECT_TRUE(printer_.jobs.empty());
    EXPECT_EQ(RegistryBytes(), registry);

    form.Settings()->SetItems(WorkingList::ColsWidth, {"x"});
    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
    // The file is still "*.xls", yet the message concerns the width, so widths are converted
    // before the workbook is looked for. The list keeps the earlier error too, hence back().
    EXPECT_EQ(Messages(MessageKind::Error).back(), "'x' is not a valid integer value.");
}

TEST(PreviewLines, DecodesTheBytesAsPrinted) {
    const CodePageConverter cp866(CodePages{1251, 866});
    // A TAB fills up to the next multiple of 8: after "a" it takes 7 columns, after eight digits a
    // full 8. Columns count decoded characters, and the control byte 0x0F takes none.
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

TEST(PreviewLines, JobsBecomeLinesWithoutThePaperFeeds) {
    const CodePageConverter cp437(CodePages{1252, 437});
    const PreviewText text = PreviewOfJobs(
        {"\x0f\r\n", "abc\r\n", "\xc4\xc4\r\n", "a\tb\r\n", "\n", "\n", "\n", "\n", "\n"}, cp437);
    // The job holding just 0x0F remains as an empty line because it ends in "\r\n"; the bare "\n"
    // jobs at the end vanish.
    EXPECT_EQ(text.lines, QStringList({"", "abc", "──", "a       b"}));
    // "a", seven filling blanks and "b" make 9.
    EXPECT_EQ(text.widest, 9);
}

}  // namespace
}  // namespace rivarad::testing
