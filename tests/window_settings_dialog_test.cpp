/*
 * Drives the settings dialog through its own widgets and checks its layout, list editing, refusal
 * of bad values, storing and what it keeps between openings. A test starts the main form, takes
 * the dialog from it, finds controls by object name, and judges the outcome by list texts, the
 * messages gathered in messages_ and the profile read back from registryPath_. The kPages table
 * runs the list tests on all five pages, and kRefused runs the refusals through one OK test. Tests
 * that open the dialog from the main form queue a zero timer before they click BitBtn1, because
 * the click comes back after the dialog has closed.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include "field_caption.h"
#include "profile_store.h"
#include "settings_dialog.h"
#include "user_text.h"
#include "value_edit.h"
#include "window_test_support.h"

namespace rivarad::testing {
namespace {

// The controls of one page and the variant of its Remove and Set buttons.
struct PageCase {
    // Goes into failure messages, so that a failing loop names its page.
    const char* name;
    // Index of the tab in PageControl1 and the key PageOf switches on.
    int page;
    // The list SetItems fills. It has to be the one behind the widget PageOf returns for the same
    // page, or the checks would read a different list.
    WorkingList list;
    // True: Remove and Set act on all selected rows and leave nothing selected. False: they act on
    // the first selected row and the other rows stay selected.
    bool everySelected;
    // The notice expected when Remove or Set is clicked with nothing selected.
    const char* notice;
};

// The rows stand in tab order. ShiftClickSelectsARun takes row 0 and needs it to be a page whose
// Remove takes all selected rows, so keep such a page first.
const PageCase kPages[] = {
    {"width", 0, WorkingList::ColsWidth, true, "Не выделены столбцы!"},
    {"separators", 1, WorkingList::HorLines, false, "Ничего не выделено!"},
    {"blanks", 2, WorkingList::HorSpaces, false, "Ничего не выделено!"},
    {"decimals", 3, WorkingList::Commas, true, "Не выделены столбцы!"},
    {"repeated", 4, WorkingList::RepeatRows, false, "Ничего не выделено!"},
};

// Adds to the window fixture the ways to reach the dialog, one page's controls and a known
// selection, so that one test body can serve pages whose widgets have different names.
class SettingsDialogTest : public WindowTest {
  protected:
    // Shows the dialog with show(), which returns at once, so the test body goes on working with
    // it. Tests that need the opening from the main form use BitBtn1 instead.
    TPSettings& Dialog() {
        TMainForm& form = Start();
        TPSettings& dialog = *form.Settings();
        dialog.show();
        return dialog;
    }
    // The controls common to the five list pages. The pointers refer to the dialog's own widgets,
    // so a Page must not be used after the dialog is gone.
    struct Page {
        QListWidget* list;
        ValueEdit* value;
        QToolButton* add;
        QToolButton* remove;
        QToolButton* set;
    };
    // Spells out the object names because they follow no single pattern across the pages: the
    // value control is ColWidth on one page and LineIndex or CommaValue on others.
    static Page PageOf(TPSettings& dialog, int page) {
        switch (page) {
            case 0:
                return {Child<QListWidget>(dialog, "ColsWidth"),
                        Child<ValueEdit>(dialog, "ColWidth"), Child<QToolButton>(dialog, "AddCol"),
                        Child<QToolButton>(dialog, "RemoveCol"),
                        Child<QToolButton>(dialog, "SetWidth")};
            case 1:
                return {
                    Child<QListWidget>(dialog, "HorLines"), Child<ValueEdit>(dialog, "LineIndex"),
                    Child<QToolButton>(dialog, "AddLine"), Child<QToolButton>(dialog, "RemoveLine"),
                    Child<QToolButton>(dialog, "SetLine")};
            case 2:
                return {Child<QListWidget>(dialog, "HorSpaces"),
                        Child<ValueEdit>(dialog, "SpaceIndex"),
                        Child<QToolButton>(dialog, "AddSpace"),
                        Child<QToolButton>(dialog, "RemoveSpace"),
                        Child<QToolButton>(dialog, "SetSpace")};
            case 3:
                return {Child<QListWidget>(dialog, "Commas"),
                        Child<ValueEdit>(dialog, "CommaValue"),
                        Child<QToolButton>(dialog, "AddComma"),
                        Child<QToolButton>(dialog, "RemoveComma"),
                        Child<QToolButton>(dialog, "SetComma")};
            // Page 4. Any other number would also end here, so callers have to pass 0 to 4.
            default:
                return {Child<QListWidget>(dialog, "RepeatRows"),
                        Child<ValueEdit>(dialog, "RepeatIndex"),
                        Child<QToolButton>(dialog, "AddRepeat"),
                        Child<QToolButton>(dialog, "RemoveRepeat"),
                        Child<QToolButton>(dialog, "SetRepeat")};
        }
    }
    // The page shown with the items 1 to 5, the second and fourth selected, and value text v.
    Page Prepared(TPSettings& dialog, const PageCase& c, const QString& value = "9") {
        // The page has to be the current one before its widgets are clicked, since widgets of a
        // hidden page are not on the screen.
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(c.page);
        dialog.SetItems(c.list, {"1", "2", "3", "4", "5"});
        Page page = PageOf(dialog, c.page);
        page.value->SetText(value);
        // The plain click selects row 1 alone and the Ctrl click adds row 3. Rows count from 0, so
        // the selected items are "2" and "4".
        ClickItem(*page.list, 1);
        ClickItem(*page.list, 3, Qt::ControlModifier);
        return page;
    }
    // Enters text by key events instead of SetText, so the control's own filtering of keys takes
    // part: "1a2b" arrives as "12".
    static void TypeInto(ValueEdit& edit, const QString& text) {
        edit.setFocus();
        // The old text is selected and deleted first; otherwise the keys would be added to what
        // the control already holds.
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClicks(&edit, text);
    }
};

// Pins the geometry of the dialog and of its first four pages, which share one arrangement. The
// fifth page is checked here by its caption alone; its controls have a test of their own.
TEST_F(SettingsDialogTest, LayoutOfTheDialog) {
    TPSettings& dialog = Dialog();
    EXPECT_EQ(dialog.windowTitle(), "Дополнительные настройки");
    // As wide as its tabs need, never narrower than it was made: the page control fills it
    // within a border of 5 pixels, the buttons stay below at the left.
    const QRect pages = Child<QTabWidget>(dialog, "PageControl1")->geometry();
    EXPECT_EQ(pages.topLeft(), QPoint(5, 5));
    EXPECT_EQ(pages.height(), 254);
    // The width is a lower bound because it grows with the tab captions in the font in use, while
    // the height is fixed.
    EXPECT_GE(pages.width(), 254);
    // The 10 is the border of 5 on both sides: pages 254 wide make a dialog 264 wide. Downwards
    // the pages end at 5 + 254 = 259, and the buttons take 266 to 291 of the 298.
    EXPECT_EQ(dialog.size(), QSize(pages.width() + 10, 298));
    EXPECT_EQ(Child<QPushButton>(dialog, "OKBtn")->geometry(), QRect(3, 266, 75, 25));
    EXPECT_EQ(Child<QPushButton>(dialog, "CancelBtn")->geometry(), QRect(83, 266, 75, 25));
    EXPECT_EQ(WithoutMnemonic(Child<QPushButton>(dialog, "OKBtn")->text()), "OK");
    EXPECT_EQ(WithoutMnemonic(Child<QPushButton>(dialog, "CancelBtn")->text()), "Отмена");
    EXPECT_TRUE(Child<QPushButton>(dialog, "OKBtn")->isDefault());
    const QStringList tabs = {"Ширина столбца", "Разделители", "Пропуски", "Округления"};
    const QStringList captions = {
        "Ширина столбца в символах", "Строка, перед которой ставится разделитель",
        "Строка, перед которой остается пропуск", "Число десятичных знаков"};
    // Starting texts of the value controls. This array and the two of rectangles are indexed by
    // page like the captions, so a change of tab order has to be made in all of them.
    const QString values[] = {"20", "1", "1", "2"};
    const QRect valuePlaces[] = {
        {104, 17, 57, 22}, {112, 25, 57, 22}, {112, 25, 57, 22}, {112, 17, 49, 22}};
    const QRect listPlaces[] = {
        {176, 16, 65, 193}, {184, 16, 65, 201}, {184, 16, 65, 201}, {176, 16, 65, 193}};
    // Stops the test if pages are missing, because the loop below dereferences widget(i), which is
    // null for an index out of range.
    ASSERT_EQ(Child<QTabWidget>(dialog, "PageControl1")->count(), 5);
    EXPECT_EQ(WithoutMnemonic(Child<QTabWidget>(dialog, "PageControl1")->tabText(4)), "Страница");
    EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl1")->currentIndex(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(WithoutMnemonic(Child<QTabWidget>(dialog, "PageControl1")->tabText(i)), tabs[i]);
        const Page page = PageOf(dialog, i);
        EXPECT_EQ(page.value->Text(), values[i]) << i;
        EXPECT_EQ(page.value->geometry(), valuePlaces[i]) << i;
        EXPECT_EQ(page.list->geometry(), listPlaces[i]) << i;
        EXPECT_EQ(page.list->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(WithoutMnemonic(page.add->text()), "Добавить");
        EXPECT_EQ(WithoutMnemonic(page.remove->text()), "Удалить");
        EXPECT_EQ(WithoutMnemonic(page.set->text()), "Задать");
        EXPECT_EQ(page.add->geometry(), QRect(24, 64, 129, 33));
        EXPECT_EQ(page.remove->geometry(), QRect(24, 112, 129, 33));
        EXPECT_EQ(page.set->geometry(), QRect(24, 160, 129, 33));
        // Reached by Tab, never by a click, which leaves the value control alone.
        EXPECT_EQ(page.add->focusPolicy(), Qt::TabFocus);
        const auto labels =
            Child<QTabWidget>(dialog, "PageControl1")->widget(i)->findChildren<QLabel*>();
        // The search goes through all descendants of the page, so one hit means the caption is the
        // page's sole label. Stopping here also keeps labels[0] within the list.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(WithoutMnemonic(labels[0]->text()), captions[i]);
    }
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(0);
    // An empty list has no item 0, and item(0) would be null. The first page is made current
    // beforehand so that its rows are laid out when they are measured.
    if (Child<QListWidget>(dialog, "ColsWidth")->count() > 0) {
        EXPECT_EQ(Child<QListWidget>(dialog, "ColsWidth")
                      ->visualItemRect(Child<QListWidget>(dialog, "ColsWidth")->item(0))
                      .height(),
                  13);
    }
    Screenshot(dialog, "settings_dialog");
}

// The lines a word-wrapped label shows its caption in, at its width.
QStringList WrappedLines(const QLabel& label) {
    // The text is measured as it is drawn: an accelerator mark left in would count towards the
    // width and could move a break.
    const QString text = WithoutMnemonic(label.text());
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // createLine returns an invalid line once the text is used up, which ends the loop. Each line
    // needs its width set before its length is read, since the width decides where it breaks.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        // Trimming drops the space left at a break, so the caller's checks of the first and last
        // character see visible ones.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// No caption of a page leaves a piece on a line alone ("(0 -" of "Строк на странице"), and
// every caption is as high as its lines, in both languages.
TEST_F(SettingsDialogTest, NoCaptionWrapsAPieceAlone) {
    // Both languages are run because the captions differ in length and therefore break at
    // different words.
    for (const char* language : {"ru", "en"}) {
        InstallTranslations({QString::fromLatin1(language)});
        // The form is started after the translations are installed, so the captions are made in
        // the language under test.
        TMainForm& form = Start();
        TPSettings& dialog = *form.Settings();
        int wrapped = 0;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->wordWrap()) {
                continue;
            }
            ++wrapped;
            const QStringList lines = WrappedLines(*label);
            SCOPED_TRACE(std::string(language) + ": " + lines.join(" | ").toStdString());
            // The lines have to fit the label's height, with one pixel of tolerance: two lines at
            // a spacing of 13 need 26, so a height of 25 still passes and 24 fails.
            EXPECT_LE(lines.size() * label->fontMetrics().lineSpacing(),
                      label->contentsRect().height() + 1);
            for (const QString& line : lines) {
                // A stray piece shows itself by having almost no letters: "(0 -" has none and
                // fails, while a line with a short word of two letters passes.
                const auto letters =
                    std::count_if(line.begin(), line.end(), [](QChar c) { return c.isLetter(); });
                EXPECT_GE(letters, 2) << line.toStdString();
                EXPECT_FALSE(line.startsWith(u'-')) << line.toStdString();
                EXPECT_FALSE(line.endsWith(u'(') || line.endsWith(u'-')) << line.toStdString();
            }
        }
        // Guards against an empty pass: if the labels stopped wrapping, the loop above would check
        // nothing.
        EXPECT_GE(wrapped, 6);
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(4);
        Screenshot(dialog, QStringLiteral("settings_page_%1").arg(language));
        // Ends this language's form before the next one starts. The dialog reference is dead from
        // here on, so anything that uses it has to come earlier.
        form_.reset();
    }
    // Translations are installed for the whole application, and the other tests compare Russian
    // texts, so Russian is put back.
    InstallTranslations({QStringLiteral("ru")});
}

// Checks the fifth page as it first appears: starting values, the printer list and the placing of
// its controls.
TEST_F(SettingsDialogTest, PageOfThePrintHoldsItsValues) {
    TPSettings& dialog = Dialog();
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(4);
    EXPECT_EQ(Child<ValueEdit>(dialog, "PageLength")->Text(), "0");
    EXPECT_EQ(Child<ValueEdit>(dialog, "PageLength")->maximum(), 255);
    // The field holds four characters, a backslash and three digits, not the control character
    // itself. The number is decimal: 15 is the code of SI, which the preset's caption names.
    EXPECT_EQ(Child<QLineEdit>(dialog, "Setup")->text(), "\\015");
    EXPECT_EQ(Child<QComboBox>(dialog, "SetupPreset")->currentText(),
              "Сжатый шрифт SI (IBM: 17 cpi)");
    const QStringList printers = {"По умолчанию", "capture", "second"};
    // Stops on a wrong count, so that the loop compares real entries; itemText gives an empty
    // string beyond the end.
    ASSERT_EQ(Child<QComboBox>(dialog, "Printer")->count(), printers.size());
    for (int i = 0; i < printers.size(); ++i) {
        EXPECT_EQ(Child<QComboBox>(dialog, "Printer")->itemText(i), printers[i]);
    }
    EXPECT_EQ(Child<QComboBox>(dialog, "Printer")->currentIndex(), 0);
    // Every control lies on the page, clear of the others.
    const QWidget* page = Child<QTabWidget>(dialog, "PageControl1")->widget(4);
    // Direct children only, because combo boxes and value controls can have inner widgets of their
    // own, which lie on top of their parent and would count as overlaps.
    const auto children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* a : children) {
        EXPECT_TRUE(page->rect().contains(a->geometry())) << a->objectName().toStdString();
        for (const QWidget* b : children) {
            // A widget intersects itself, so that pair is left out. The others are met in both
            // orders, which changes nothing in the result.
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
        }
    }
    Screenshot(dialog, "settings_dialog_page");
}

// Walks one dialog through OK, Cancel, an unknown printer and a refused OK. The steps build on
// each other: Cancel must bring back exactly what the first OK stored.
TEST_F(SettingsDialogTest, PageValuesAreStoredByOkAndRestoredByCancel) {
    TPSettings& dialog = Dialog();
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(4);
    // Reads the profile from the settings file at every call, so the checks see what was written
    // and not what the widgets hold.
    const auto stored = [this] { return ReadStoredProfile(registryPath_, 1); };

    Child<ValueEdit>(dialog, "PageLength")->SetText("60");
    Child<ValueEdit>(dialog, "RepeatIndex")->SetText("2");
    QTest::mouseClick(Child<QToolButton>(dialog, "AddRepeat"), Qt::LeftButton);
    const int preset = Child<QComboBox>(dialog, "SetupPreset")->findText("Epson: 12 cpi сжатый");
    // findText gives -1 for a missing entry, and entry 0 stands for codes no preset holds, so a
    // real preset has to be above 0.
    ASSERT_GT(preset, 0);
    // The signal is emitted by hand because Qt sends activated for a user's choice and not for
    // setCurrentIndex. The handler then writes the preset's codes into Setup.
    emit Child<QComboBox>(dialog, "SetupPreset")->activated(preset);
    // In decimal, 27 is ESC and 15 is SI, so the text stands for ESC, the letter M and SI.
    EXPECT_EQ(Child<QLineEdit>(dialog, "Setup")->text(), "\\027M\\015");
    Child<QComboBox>(dialog, "Printer")->setCurrentIndex(2);
    auto* codePage = Child<QComboBox>(dialog, "CodePage");
    EXPECT_EQ(codePage->currentText(), "Принтера или локали");
    // Stops on a wrong count, since entry 9 is picked by position below.
    ASSERT_EQ(codePage->count(), 10);
    EXPECT_EQ(codePage->itemText(9), "866 кириллица");
    codePage->setCurrentIndex(9);
    Child<QPushButton>(dialog, "OKBtn")->click();
    SheetProfile profile = stored();
    // The profile keeps the number of the code page, not the index 9 or the caption of the entry.
    EXPECT_EQ(profile.codepage, 866);
    EXPECT_EQ(profile.pagelength, 60);
    EXPECT_EQ(profile.repeatrows, "2");
    EXPECT_EQ(profile.setup, "\\027M\\015");
    // The printer is stored by name, so the choice does not depend on its position in the list.
    EXPECT_EQ(profile.printer, "second");

    // OK has closed the dialog. It is shown again for a round of edits that Cancel has to drop.
    dialog.show();
    Child<ValueEdit>(dialog, "PageLength")->SetText("5");
    Child<QLineEdit>(dialog, "Setup")->setText("\\027P");
    EXPECT_EQ(Child<QComboBox>(dialog, "SetupPreset")->currentIndex(),
              0);  // no preset holds these codes
    Child<QComboBox>(dialog, "Printer")->setCurrentIndex(0);
    codePage->setCurrentIndex(1);
    // RepeatIndex still holds "2", so the list becomes "2", "2" until Cancel takes it back to a
    // single "2".
    QTest::mouseClick(Child<QToolButton>(dialog, "AddRepeat"), Qt::LeftButton);
    Child<QPushButton>(dialog, "CancelBtn")->click();
    EXPECT_EQ(codePage->currentText(), "866 кириллица");
    EXPECT_EQ(Child<ValueEdit>(dialog, "PageLength")->Text(), "60");
    EXPECT_EQ(Child<QLineEdit>(dialog, "Setup")->text(), "\\027M\\015");
    EXPECT_EQ(Child<QComboBox>(dialog, "SetupPreset")->currentText(), "Epson: 12 cpi сжатый");
    EXPECT_EQ(Child<QComboBox>(dialog, "Printer")->currentText(), "second");
    EXPECT_EQ(Texts(*Child<QListWidget>(dialog, "RepeatRows")), QStringList{"2"});
    // Compares the whole profile, so a Cancel that wrote any field differently would be noticed.
    EXPECT_EQ(stored(), profile);

    // A printer no longer among the destinations keeps its name.
    dialog.SetPageText(PageControl::Printer, "gone");
    dialog.show();
    EXPECT_EQ(Child<QComboBox>(dialog, "Printer")->currentText(), "gone");
    EXPECT_EQ(dialog.PageText(PageControl::Printer), "gone");

    // A value that cannot be printed is refused by OK with its message; the stored one stays,
    // and so does the typed one, to be mended.
    Child<QLineEdit>(dialog, "Setup")->setText("\\999");
    Child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_EQ(Messages(MessageKind::Error),
              std::vector<std::string>{"Строка настройки принтера '\\999': код \\999 больше 255."});
    EXPECT_EQ(stored().setup, "\\027M\\015");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Child<QLineEdit>(dialog, "Setup")->text(), "\\999");
}

// Every caption whole inside its tab at the dialog's font, the tabs in one row inside the bar,
// the bar inside the page control, and nothing to scroll.
void ExpectTabsFit(const TPSettings& dialog, const std::string& what) {
    const QTabBar& bar = *Child<QTabWidget>(dialog, "PageControl1")->tabBar();
    EXPECT_FALSE(bar.usesScrollButtons()) << what;
    EXPECT_EQ(bar.elideMode(), Qt::ElideNone) << what;
    // Qt keeps a tab bar's scroll arrows as child tool buttons even when they are not needed, so
    // the check is for their being hidden, not absent.
    for (const QToolButton* arrow : bar.findChildren<QToolButton*>()) {
        EXPECT_FALSE(arrow->isVisible()) << what;
    }
    EXPECT_TRUE(Child<QTabWidget>(dialog, "PageControl1")->rect().contains(bar.geometry()))
        << what << " bar " << bar.geometry().width();
    // Caption widths are measured below with the dialog's font, which tells something about the
    // tabs only if the bar uses the same font.
    EXPECT_EQ(bar.font().pixelSize(), dialog.font().pixelSize()) << what;
    EXPECT_EQ(bar.font().family(), dialog.font().family()) << what;
    const QFontMetrics dialogFont(dialog.font());
    for (int index = 0; index < bar.count(); ++index) {
        const QRect tab = bar.tabRect(index);
        EXPECT_TRUE(bar.rect().contains(tab)) << what << " tab " << index;
        // Tabs that share the top edge of tab 0 stand in one row.
        EXPECT_EQ(tab.top(), bar.tabRect(0).top()) << what << " tab " << index;
        // The caption has to leave 2 pixels free: one that is 60 wide needs a tab of at least 62.
        EXPECT_LE(dialogFont.horizontalAdvance(bar.tabText(index)), tab.width() - 2)
            << what << " tab " << index;
    }
}

TEST_F(SettingsDialogTest, TabCaptionsFitInsideTheBar) {
    TPSettings& dialog = Dialog();
    // Lets pending layout and style events run, so that the tab rectangles are final when they are
    // measured.
    QCoreApplication::processEvents();
    ExpectTabsFit(dialog, "every page");
    for (int page = 0; page < Child<QTabWidget>(dialog, "PageControl1")->count(); ++page) {
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(page);
        // The picture names count pages from 1, the indexes from 0.
        Screenshot(dialog, QStringLiteral("settings_dialog_page%1").arg(page + 1));
    }
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(0);
}

// With no selection to insert before, Add puts the value at the end of the list.
TEST_F(SettingsDialogTest, AddWithNothingSelectedAppends) {
    TPSettings& dialog = Dialog();
    for (const PageCase& c : kPages) {
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(c.page);
        dialog.SetItems(c.list, {"1", "2"});
        Page page = PageOf(dialog, c.page);
        // The value is already in the list, which shows that Add takes duplicates.
        page.value->SetText("2");
        QTest::mouseClick(page.add, Qt::LeftButton);
        EXPECT_EQ(Texts(*page.list), QStringList({"1", "2", "2"})) << c.name;
    }
    // Unlike Remove and Set, Add needs no selection and so gives no notice.
    EXPECT_TRUE(messages_.empty());
}

// Add leaves the selection on the same items. That makes repeated additions come out in the order
// they were entered.
TEST_F(SettingsDialogTest, AddInsertsBeforeTheFirstSelected) {
    TPSettings& dialog = Dialog();
    for (const PageCase& c : kPages) {
        Page page = Prepared(dialog, c, "7");
        QTest::mouseClick(page.add, Qt::LeftButton);
        page.value->SetText("8");
        // "7" has pushed the first selected item, "2", from row 1 to row 2, so "8" goes in between
        // them. After both additions the selected "2" and "4" have moved from rows 1 and 3 to rows
        // 3 and 5.
        QTest::mouseClick(page.add, Qt::LeftButton);
        EXPECT_EQ(Texts(*page.list), QStringList({"1", "7", "8", "2", "3", "4", "5"})) << c.name;
        EXPECT_EQ(SelectedRows(*page.list), (std::vector<int>{3, 5})) << c.name;
    }
}

// Covers both variants of Remove from the same start, with "2" and "4" selected.
TEST_F(SettingsDialogTest, RemoveTakesEverySelectedOrTheFirst) {
    TPSettings& dialog = Dialog();
    for (const PageCase& c : kPages) {
        Page page = Prepared(dialog, c);
        QTest::mouseClick(page.remove, Qt::LeftButton);
        if (c.everySelected) {
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "3", "5"})) << c.name;
            EXPECT_TRUE(SelectedRows(*page.list).empty()) << c.name;
        } else {
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "3", "4", "5"})) << c.name;
            // With "2" gone, "4" has moved up from row 3 to row 2 and is still selected, so a
            // second click removes it and the list ends as on the other pages.
            EXPECT_EQ(SelectedRows(*page.list), std::vector<int>{2}) << c.name;
            QTest::mouseClick(page.remove, Qt::LeftButton);
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "3", "5"})) << c.name;
        }
    }
    EXPECT_TRUE(messages_.empty());
}

// Set follows the same two variants as Remove but keeps the length of the list: a replaced row
// loses its selection, so on the first-only pages just row 3 is left selected.
TEST_F(SettingsDialogTest, SetReplacesEverySelectedOrTheFirst) {
    TPSettings& dialog = Dialog();
    for (const PageCase& c : kPages) {
        Page page = Prepared(dialog, c, "0");
        QTest::mouseClick(page.set, Qt::LeftButton);
        if (c.everySelected) {
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "0", "3", "0", "5"})) << c.name;
            EXPECT_TRUE(SelectedRows(*page.list).empty()) << c.name;
        } else {
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "0", "3", "4", "5"})) << c.name;
            EXPECT_EQ(SelectedRows(*page.list), std::vector<int>{3}) << c.name;
        }
    }
}

TEST_F(SettingsDialogTest, ShiftClickSelectsARun) {
    TPSettings& dialog = Dialog();
    const PageCase& c = kPages[0];
    Page page = Prepared(dialog, c);
    // Prepared leaves rows 1 and 3 selected. The plain click clears that and makes row 1 the start
    // of the run, which the Shift click extends to row 3.
    ClickItem(*page.list, 1);
    ClickItem(*page.list, 3, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(*page.list), (std::vector<int>{1, 2, 3}));
    QTest::mouseClick(page.remove, Qt::LeftButton);
    EXPECT_EQ(Texts(*page.list), QStringList({"1", "5"}));
}

// Both buttons refuse to work without a selection: they give the page's notice once and leave the
// list as it was.
TEST_F(SettingsDialogTest, NothingSelectedShowsTheNotice) {
    TPSettings& dialog = Dialog();
    for (const PageCase& c : kPages) {
        for (const bool set : {false, true}) {
            Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(c.page);
            // Filling the list again gives both rounds the same items with no selection.
            dialog.SetItems(c.list, {"1", "2"});
            Page page = PageOf(dialog, c.page);
            // Emptied in each round, so that the count below is that of a single click.
            messages_.clear();
            QTest::mouseClick(set ? page.set : page.remove, Qt::LeftButton);
            EXPECT_EQ(Messages(MessageKind::Notice), std::vector<std::string>{c.notice}) << c.name;
            // Messages() picks out one kind; the total shows that no message of another kind came
            // along.
            EXPECT_EQ(messages_.size(), 1u);
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "2"})) << c.name;
        }
    }
}

// The value controls never change what was typed: a number beyond the range stays when the
// focus leaves (OK refuses it where it is stored); the arrows step within the range.
TEST_F(SettingsDialogTest, TypedValueStaysWhenTheFocusLeaves) {
    TPSettings& dialog = Dialog();
    dialog.activateWindow();
    // Focus moves between controls only in the active window, and the test depends on the value
    // control losing it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.SetItems(WorkingList::ColsWidth, {"20"});
    TypeInto(*Child<ValueEdit>(dialog, "ColWidth"), "300");
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "300");
    // Add takes over the text as typed, although 300 is above the range. The check of the value is
    // left to OK.
    QTest::mouseClick(Child<QToolButton>(dialog, "AddCol"), Qt::LeftButton);
    EXPECT_EQ(Texts(*Child<QListWidget>(dialog, "ColsWidth")), QStringList({"20", "300"}));
    // The click moves the focus to the list. It also shows that choosing an item does not load it
    // into the value control: "20" is clicked and "300" stays.
    ClickItem(*Child<QListWidget>(dialog, "ColsWidth"), 0);
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "300");

    // Keys typed and text expected afterwards. Letters are dropped while typing, but signs are
    // kept, even a lone "-", which is no number yet.
    const std::pair<const char*, const char*> typed[] = {
        {"-5", "-5"}, {"-", "-"}, {"1a2b", "12"}, {"+7", "+7"}, {"50", "50"}, {"999", "999"},
    };
    for (const auto& [keys, shown] : typed) {
        TypeInto(*Child<ValueEdit>(dialog, "ColWidth"), keys);
        ClickItem(*Child<QListWidget>(dialog, "ColsWidth"), 0);
        EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), shown) << keys;
    }
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(4);
    TypeInto(*Child<ValueEdit>(dialog, "PageLength"), "999");
    Child<QLineEdit>(dialog, "Setup")->setFocus();
    EXPECT_EQ(Child<ValueEdit>(dialog, "PageLength")->Text(), "999");
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(0);

    // The arrows step within the range.
    TypeInto(*Child<ValueEdit>(dialog, "ColWidth"), "300");
    // One step up from 300 would be 301; the arrow brings it to the top of the range, 272.
    QTest::keyClick(Child<ValueEdit>(dialog, "ColWidth"), Qt::Key_Up);
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "272");
    TypeInto(*Child<ValueEdit>(dialog, "ColWidth"), "0");
    // 0 is the bottom of the range, so Down leaves it there, and Up then gives 1.
    QTest::keyClick(Child<ValueEdit>(dialog, "ColWidth"), Qt::Key_Down);
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "0");
    QTest::keyClick(Child<ValueEdit>(dialog, "ColWidth"), Qt::Key_Up);
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "1");
}

// One refused value of a page, among other edits of the same OK.
struct RefusedCase {
    const char* name;
    // Puts the refused value into the dialog it is given. It runs inside the test, so the table
    // can be built before any dialog exists.
    std::function<void(TPSettings&)> edit;
    int page;
    // Object name of the control. For a case with a selected item it is also used to find the
    // list.
    const char* focused;  // the control that takes the focus
    int selectedItem;     // the list item selected alone, or -1
    // A function and not a text, because the table is built before the tests run, while the
    // translations the expected message is made from are installed later.
    std::function<std::string()> message;
};

// A refused list item's message: its page, its number and the refusal, as the dialog names it.
std::function<std::string()> ItemMessage(const char* tab, int item, const char* refusal) {
    // The captured pointers are copied and refer to string literals, which live as long as the
    // program. The translation happens when the function is called.
    return [=] {
        return TPSettings::tr("%1, item %2: %3")
                   .arg(QString::fromUtf8(tab))
                   .arg(item)
                   .arg(QString::fromUtf8(refusal))
                   .toStdString() +
               ".";
    };
}

// Gives a fixed text the same form as the messages that are built when called.
std::function<std::string()> Plain(const char* message) {
    return [=] { return std::string(message); };
}

// The refused values across all five pages. Item numbers in messages count from 1 and selectedItem
// from 0, so "item 2" goes with 1. The setup code \300 shows that codes are read as decimal: in
// octal it would be 192 and fit below 255.
const RefusedCase kRefused[] = {
    {"width",
     [](TPSettings& d) {
         d.SetItems(WorkingList::ColsWidth, {"10", "abc", "7"});
     },
     0, "ColsWidth", 1, ItemMessage("Ширина столбца", 2, "'abc' — не целое число")},
    {"separator", [](TPSettings& d) { d.SetItems(WorkingList::HorLines, {"x"}); }, 1, "HorLines", 0,
     ItemMessage("Разделители", 1, "'x' — не целое число")},
    {"blank line",
     [](TPSettings& d) {
         // A decimal comma is not accepted in a whole number, and the good items before it do not
         // hide the bad third one.
         d.SetItems(WorkingList::HorSpaces, {"3", "4", "1,5"});
     },
     2, "HorSpaces", 2, ItemMessage("Пропуски", 3, "'1,5' — не целое число")},
    {"decimals",
     [](TPSettings& d) {
         d.SetItems(WorkingList::Commas, {"2", ""});
     },
     3, "Commas", 1, ItemMessage("Округления", 2, "'' — не целое число")},
    {"page length 999", [](TPSettings& d) { Child<ValueEdit>(d, "PageLength")->SetText("999"); }, 4,
     "PageLength", -1, Plain("Длина страницы '999' должна быть целым числом от 0 до 255.")},
    {"page length -1", [](TPSettings& d) { Child<ValueEdit>(d, "PageLength")->SetText("-1"); }, 4,
     "PageLength", -1, Plain("Длина страницы '-1' должна быть целым числом от 0 до 255.")},
    {"repeated row 0",
     [](TPSettings& d) {
         // 0 is a whole number but no row of a sheet, since rows count from 1, so it gets a
         // message of its own.
         d.SetItems(WorkingList::RepeatRows, {"1", "0"});
     },
     4, "RepeatRows", 1,
     ItemMessage("Страница", 2, "Повторяемая строка '0' должна быть номером строки листа, от 1")},
    {"repeated rows fill the page",
     [](TPSettings& d) {
         // Both settings are valid taken alone. Together two repeated rows fill a page of two
         // lines, so no single item is to blame and none is expected to be selected.
         Child<ValueEdit>(d, "PageLength")->SetText("2");
         d.SetItems(WorkingList::RepeatRows, {"1", "2"});
     },
     4, "RepeatRows", -1,
     [] {
         // The 2 passed to Tr is the page length: it fills %n and picks the plural form. The "2"
         // in braces is the number of repeated rows and fills %1.
         return FormatText(
                    Tr("RowLayout", "The repeated rows (%1) leave no room on a page of %n lines",
                       nullptr, 2),
                    {"2"}) +
                ".";
     }},
    {"setup", [](TPSettings& d) { Child<QLineEdit>(d, "Setup")->setText("\\300"); }, 4, "Setup", -1,
     Plain("Строка настройки принтера '\\300': код \\300 больше 255.")},
};

// OK checks every value of every page before it stores any: one refused value is named, its
// page is shown with the focus in its control, the dialog stays open and the settings file is
// the same byte for byte, whatever else this OK would have stored.
TEST_F(SettingsDialogTest, OkRefusesAValueOfAnyPageAndStoresNothing) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    dialog.show();
    // The check of the focused control needs an active window, so the test waits for it here and
    // after each reopening.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.name);
        Child<QPushButton>(dialog, "CancelBtn")->click();  // the stored values, shown again
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Taken after Cancel and before the edits, so any difference later on comes from the
        // refused OK.
        const QByteArray before = FileBytes(registryPath_);
        // Two empty readings would be equal and prove nothing.
        ASSERT_FALSE(before.isEmpty());
        // Other edits of the same OK, on other pages than the refused value's.
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(c.page == 0 ? 1 : 0);
        // The extra edit goes to another list than the refused one. For the width case that is the
        // separator list, because the case replaces the whole width list.
        QTest::mouseClick(Child<QToolButton>(dialog, c.page == 0 ? "AddLine" : "AddCol"),
                          Qt::LeftButton);
        // Cases on page 4 set the page length themselves or refuse another value there, so it is
        // changed here for the other pages alone.
        if (c.page != 4) {
            Child<ValueEdit>(dialog, "PageLength")->SetText("66");
        }
        // Comes after the other edits, so none of them can overwrite the refused value.
        c.edit(dialog);
        messages_.clear();

        Child<QPushButton>(dialog, "OKBtn")->click();
        EXPECT_EQ(Messages(MessageKind::Error), std::vector<std::string>{c.message()});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl1")->currentIndex(), c.page);
        // Stops the test if nothing has the focus, since the next check dereferences the widget.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focused);
        if (c.selectedItem >= 0) {
            EXPECT_EQ(SelectedRows(*Child<QListWidget>(dialog, c.focused)),
                      std::vector<int>{c.selectedItem});
        }
        EXPECT_EQ(FileBytes(registryPath_), before);
        if (c.page == 4) {
            Screenshot(
                dialog,
                QStringLiteral("settings_dialog_refused_%1").arg(QString::fromLatin1(c.focused)));
        }
    }
    // Mended, the same OK stores and closes.
    Child<QPushButton>(dialog, "CancelBtn")->click();
    // Cancel has dropped the last refused value and closed the dialog, so it is shown again with
    // the stored ones.
    dialog.show();
    Child<ValueEdit>(dialog, "PageLength")->SetText("66");
    Child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ReadStoredProfile(registryPath_, 1).pagelength, 66);
}

// The real message box of a refused value, with the dialog behind it still open.
TEST_F(SettingsDialogTest, RefusedValueInTheRealMessageBox) {
    TMainForm& form = Start();
    // With an empty function as the shower, the message appears in a QMessageBox instead of being
    // gathered in messages_.
    SetMessageShower({});
    TPSettings& dialog = *form.Settings();
    // Has to exist before OK is clicked: the box waits for an answer, and closer both records and
    // dismisses it.
    BoxCloser closer(QStringLiteral("settings_dialog_refused_box"));
    bool stillOpen = false;
    // Queued before the dialog opens and run by the dialog's event loop, while the BitBtn1 click
    // further down is still waiting.
    QTimer::singleShot(0, [&] {
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(0);
        Child<ValueEdit>(dialog, "PageLength")->SetText("999");
        Child<QPushButton>(dialog, "OKBtn")->click();
        // Read between the refusal and Cancel, since Cancel closes the dialog in any case.
        stillOpen = dialog.isVisible();
        Screenshot(dialog, QStringLiteral("settings_dialog_refused_page_length"));
        Child<QPushButton>(dialog, "CancelBtn")->click();
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
    // Looks for the range alone, so the rest of the wording is left free.
    EXPECT_NE(closer.seen[0].text.indexOf(QStringLiteral("0 до 255")), -1)
        << closer.seen[0].text.toStdString();
    // 0 is the page length the profile started with, so neither the refused OK nor the Cancel
    // stored 999.
    EXPECT_EQ(ReadStoredProfile(registryPath_, 1).pagelength, 0);
}

// Compares the three ways to leave the dialog: Cancel drops the edits, the close box keeps them in
// the widgets without storing, and OK stores what the widgets hold.
TEST_F(SettingsDialogTest, OkStoresCancelReloadsCloseBoxKeeps) {
    TPSettings& dialog = Dialog();
    const auto stored = [this] { return ReadStoredProfile(registryPath_, 1).colswidth; };
    const std::string defaults = stored();

    QTest::mouseClick(Child<QToolButton>(dialog, "AddCol"), Qt::LeftButton);  // appends "20"
    Child<QPushButton>(dialog, "CancelBtn")->click();
    EXPECT_FALSE(dialog.isVisible());
    // The default list has 20 widths. The added one made 21, and Cancel reloads the 20.
    EXPECT_EQ(Child<QListWidget>(dialog, "ColsWidth")->count(), 20);
    EXPECT_EQ(stored(), defaults);

    dialog.show();
    Child<ValueEdit>(dialog, "ColWidth")->SetText("5");
    QTest::mouseClick(Child<QToolButton>(dialog, "AddCol"), Qt::LeftButton);
    dialog.close();  // the close box: nothing stored, the edit stays
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Child<QListWidget>(dialog, "ColsWidth")->count(), 21);
    EXPECT_EQ(stored(), defaults);

    dialog.show();
    // Stores the "5" added before the close box was used, which shows that reopening did not
    // reload the list. It joins the stored text after a comma.
    Child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(stored(), defaults + ",5");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsDialogTest, EscapeIsCancel) {
    TPSettings& dialog = Dialog();
    QTest::mouseClick(Child<QToolButton>(dialog, "AddCol"), Qt::LeftButton);
    // The key goes to the dialog itself. The count of 20 and not 21 shows that the added width was
    // dropped, as Cancel would do.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Child<QListWidget>(dialog, "ColsWidth")->count(), 20);
}

// OK checks the main window's range edits too, which it also stores: a refused one is named,
// nothing is stored and the dialog stays, for Cancel to bring the stored value back.
TEST_F(SettingsDialogTest, RefusedRangeEditKeepsTheDialogOpen) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    dialog.show();
    const QByteArray before = FileBytes(registryPath_);
    // The edit belongs to the main form, not to the dialog whose OK is clicked next.
    Child<QLineEdit>(form, "Startrow")->setText("x");
    Child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Messages(MessageKind::Error),
              std::vector<std::string>{"Поле «первая строка»: 'x' — не целое число."});
    EXPECT_EQ(FileBytes(registryPath_), before);
    // Cancel reloads the main form's range edits along with the dialog, so "x" gives way to the
    // stored "1".
    Child<QPushButton>(dialog, "CancelBtn")->click();
    EXPECT_EQ(Child<QLineEdit>(form, "Startrow")->text(), "1");
}

// Opens the dialog twice from the main form and reads the current page at each opening.
TEST_F(SettingsDialogTest, LastPageIsKeptBetweenOpenings) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    // No page has the index -1, so the value also shows whether the timer ran at all.
    int shownPage = -1;
    QTimer::singleShot(0, [&] {
        shownPage = Child<QTabWidget>(dialog, "PageControl1")->currentIndex();
        // Changes the page by a click in the middle of the third tab, the way a user does.
        QTest::mouseClick(Child<QTabWidget>(dialog, "PageControl1")->tabBar(), Qt::LeftButton,
                          Qt::NoModifier,
                          Child<QTabWidget>(dialog, "PageControl1")->tabBar()->tabRect(2).center());
        // Closes the dialog, which lets the waiting BitBtn1 click return.
        Child<QPushButton>(dialog, "OKBtn")->click();
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(shownPage, 0);
    QTimer::singleShot(0, [&] {
        shownPage = Child<QTabWidget>(dialog, "PageControl1")->currentIndex();
        Child<QPushButton>(dialog, "CancelBtn")->click();
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(shownPage, 2);
}

// Three openings must give one place, which lies at the centre of the screen's free area.
TEST_F(SettingsDialogTest, OpensWhereItOpenedFirst) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    std::vector<QPoint> places;
    for (int opening = 0; opening < 3; ++opening) {
        QTimer::singleShot(0, [&] {
            // Measured while the dialog is open, with the window frame included, since that is
            // what has to stay put.
            places.push_back(dialog.frameGeometry().topLeft());
            Child<QPushButton>(dialog, "CancelBtn")->click();
        });
        QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    }
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0]);
    // Only the size of this rectangle matters; it is moved to the centre of the screen area free
    // of panels and then compared.
    QRect centred = dialog.frameGeometry();
    centred.moveCenter(form.screen()->availableGeometry().center());
    // Allows 2 pixels across and down together, as halving an odd width or height rounds by a
    // pixel.
    EXPECT_LE((places[0] - centred.topLeft()).manhattanLength(), 2);
}

}  // namespace
}  // namespace rivarad::testing
