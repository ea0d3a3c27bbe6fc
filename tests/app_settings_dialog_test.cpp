/*
 * Drives the settings dialog through its real controls and checks the lists, the messages and the
 * profile stored in the registry file. Five pages share one pattern of a list, a value field and
 * three buttons, so a table of page cases feeds the same checks to each of them; the last page
 * also holds the page length, the setup string and the printer. Most tests show the dialog
 * directly and act on it from outside. Those that concern its opening press the form's button
 * instead and act from a timer queued beforehand. What separates OK, Cancel and the close box is
 * which of them stores, reloads or keeps the edits.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "app_test_support.h"
#include "profile_store.h"
#include "settings_dialog.h"
#include "value_edit.h"

namespace rivarad::testing {
namespace {

// The controls of one page and the variant of its Remove and Set buttons.
struct PageCase {
    // Printed on failure, to tell which round of a loop over the pages went wrong.
    const char* name;
    int page;
    WorkingList list;
    // When true, Remove and Set act on the whole selection; when false they act on its first row
    // and leave the others selected.
    bool everySelected;
    // The text shown when Remove or Set is pressed with nothing selected.
    const char* notice;
};

// Widths and decimals belong to columns and are edited as a group; the three lists of rows are
// edited one entry at a time.
const PageCase kPages[] = {
    {"width", 0, WorkingList::ColsWidth, true, "Не выделены столбцы!"},
    {"separators", 1, WorkingList::HorLines, false, "Ничего не выделено!"},
    {"blanks", 2, WorkingList::HorSpaces, false, "Ничего не выделено!"},
    {"decimals", 3, WorkingList::Commas, true, "Не выделены столбцы!"},
    {"repeated", 4, WorkingList::RepeatRows, false, "Ничего не выделено!"},
};

class SettingsDialogTest : public WindowTest {
  protected:
    // Shows the dialog with show(), which returns at once, so that a test can go on clicking while
    // it is open. The form owns the settings object used here, and a test needs no variable for
    // the form itself.
    TPSettings& Dialog() {
        TMainForm& form = Start();
        TPSettings& dialog = *form.Settings();
        dialog.show();
        return dialog;
    }
    // Borrowed pointers to the controls of one page, found by object name; they are valid as long
    // as the dialog is.
    struct Page {
        QListWidget* list;
        ValueEdit* value;
        QToolButton* add;
        QToolButton* remove;
        QToolButton* set;
    };
    // Page numbers are the tab positions used in kPages; anything outside 0 to 3 gives the
    // controls of the repeated rows on page 4.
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
        // The page is brought to the front first, because the clicks below need a list that is
        // laid out and visible.
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(c.page);
        dialog.SetItems(c.list, {"1", "2", "3", "4", "5"});
        Page page = PageOf(dialog, c.page);
        page.value->SetText(value);
        ClickItem(*page.list, 1);
        // Control adds to the selection, so rows 1 and 3, counted from 0, are selected together;
        // they hold "2" and "4".
        ClickItem(*page.list, 3, Qt::ControlModifier);
        return page;
    }
    // Sends real key presses, unlike SetText, so that the field's own handling of typed input
    // runs. The focus stays in the field afterwards, and it is for the caller to move it away.
    // Selecting and deleting first keeps the old value from mixing with the new one.
    static void TypeInto(ValueEdit& edit, const QString& text) {
        edit.setFocus();
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClicks(&edit, text);
    }
};

TEST_F(SettingsDialogTest, LayoutOfTheDialog) {
    TPSettings& dialog = Dialog();
    EXPECT_EQ(dialog.windowTitle(), "Дополнительные настройки");
    EXPECT_EQ(dialog.size(), QSize(264, 298));
    EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl1")->geometry(), QRect(5, 5, 254, 254));
    EXPECT_EQ(Child<QPushButton>(dialog, "OKBtn")->geometry(), QRect(3, 266, 75, 25));
    EXPECT_EQ(Child<QPushButton>(dialog, "CancelBtn")->geometry(), QRect(83, 266, 75, 25));
    EXPECT_EQ(Child<QPushButton>(dialog, "OKBtn")->text(), "OK");
    EXPECT_EQ(Child<QPushButton>(dialog, "CancelBtn")->text(), "Отмена");
    EXPECT_TRUE(Child<QPushButton>(dialog, "OKBtn")->isDefault());
    const QStringList tabs = {"Ширина столбца", "Разделители", "Пропуски", "Округления"};
    const QStringList captions = {
        "Ширина столбца в символах", "Строка, перед которой ставится разделитель",
        "Строка, перед которой остается пропуск", "Число десятичных знаков"};
    // The values the fields of the first four pages hold before anything is typed.
    const QString values[] = {"20", "1", "1", "2"};
    const QRect valuePlaces[] = {
        {104, 17, 57, 22}, {112, 25, 57, 22}, {112, 25, 57, 22}, {112, 17, 49, 22}};
    const QRect listPlaces[] = {
        {176, 16, 65, 193}, {184, 16, 65, 201}, {184, 16, 65, 201}, {176, 16, 65, 193}};
    ASSERT_EQ(Child<QTabWidget>(dialog, "PageControl1")->count(), 5);
    EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl1")->tabText(4), "Страница");
    EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl1")->currentIndex(), 0);
    // The first four pages have the same arrangement and are compared in one loop; the fifth has
    // more controls and is covered by PageOfThePrintHoldsItsValues.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl1")->tabText(i), tabs[i]);
        const Page page = PageOf(dialog, i);
        EXPECT_EQ(page.value->Text(), values[i]) << i;
        EXPECT_EQ(page.value->geometry(), valuePlaces[i]) << i;
        EXPECT_EQ(page.list->geometry(), listPlaces[i]) << i;
        EXPECT_EQ(page.list->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(page.add->text(), "Добавить");
        EXPECT_EQ(page.remove->text(), "Удалить");
        EXPECT_EQ(page.set->text(), "Задать");
        EXPECT_EQ(page.add->geometry(), QRect(24, 64, 129, 33));
        EXPECT_EQ(page.remove->geometry(), QRect(24, 112, 129, 33));
        EXPECT_EQ(page.set->geometry(), QRect(24, 160, 129, 33));
        // Pressing the button leaves the focus in the value field, on which
        // TypedValueIsCorrectedOnlyWhenTheFocusLeaves depends.
        EXPECT_EQ(page.add->focusPolicy(), Qt::NoFocus);
        const auto labels =
            Child<QTabWidget>(dialog, "PageControl1")->widget(i)->findChildren<QLabel*>();
        // Requiring a single label makes labels[0] below certain to be the caption.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0]->text(), captions[i]);
    }
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(0);
    if (Child<QListWidget>(dialog, "ColsWidth")->count() > 0) {
        EXPECT_EQ(Child<QListWidget>(dialog, "ColsWidth")
                      ->visualItemRect(Child<QListWidget>(dialog, "ColsWidth")->item(0))
                      .height(),
                  13);
    }
    Screenshot(dialog, "settings_dialog");
}

TEST_F(SettingsDialogTest, PageOfThePrintHoldsItsValues) {
    TPSettings& dialog = Dialog();
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(4);
    EXPECT_EQ(Child<ValueEdit>(dialog, "PageLength")->Text(), "0");
    EXPECT_EQ(Child<ValueEdit>(dialog, "PageLength")->maximum(), 255);
    // The field holds the four characters \015, a code written in decimal: 15 is SI, the condensed
    // print named by the preset.
    EXPECT_EQ(Child<QLineEdit>(dialog, "Setup")->text(), "\\015");
    EXPECT_EQ(Child<QComboBox>(dialog, "SetupPreset")->currentText(),
              "Сжатый шрифт SI (IBM: 17 cpi)");
    // The default entry comes first and has index 0; the names of the printers follow it.
    const QStringList printers = {"По умолчанию", "capture", "second"};
    ASSERT_EQ(Child<QComboBox>(dialog, "Printer")->count(), printers.size());
    for (int i = 0; i < printers.size(); ++i) {
        EXPECT_EQ(Child<QComboBox>(dialog, "Printer")->itemText(i), printers[i]);
    }
    EXPECT_EQ(Child<QComboBox>(dialog, "Printer")->currentIndex(), 0);
    // Every control lies on the page, clear of the others.
    const QWidget* page = Child<QTabWidget>(dialog, "PageControl1")->widget(4);
    // Only direct children are compared, because a compound control such as a combo box has inner
    // widgets that lie within it and would count as overlapping.
    const auto children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* a : children) {
        EXPECT_TRUE(page->rect().contains(a->geometry())) << a->objectName().toStdString();
        for (const QWidget* b : children) {
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
        }
    }
    Screenshot(dialog, "settings_dialog_page");
}

TEST_F(SettingsDialogTest, PageValuesAreStoredByOkAndRestoredByCancel) {
    TPSettings& dialog = Dialog();
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(4);
    // Reads the registry file anew at each call, so it shows what was really stored and not what
    // the dialog holds.
    const auto stored = [this] { return ReadStoredProfile(registryPath_, 1); };

    Child<ValueEdit>(dialog, "PageLength")->SetText("60");
    Child<ValueEdit>(dialog, "RepeatIndex")->SetText("2");
    QTest::mouseClick(Child<QToolButton>(dialog, "AddRepeat"), Qt::LeftButton);
    const int preset = Child<QComboBox>(dialog, "SetupPreset")->findText("Epson: 12 cpi сжатый");
    // findText gives -1 for a missing text, and index 0 is the entry shown when no preset matches,
    // so a real preset lies above 0.
    ASSERT_GT(preset, 0);
    // The signal is sent by hand because Qt emits activated for a choice made by the user, not for
    // setCurrentIndex.
    emit Child<QComboBox>(dialog, "SetupPreset")->activated(preset);
    EXPECT_EQ(Child<QLineEdit>(dialog, "Setup")->text(), "\\027M\\015");
    Child<QComboBox>(dialog, "Printer")->setCurrentIndex(2);
    Child<QPushButton>(dialog, "OKBtn")->click();
    // Kept as the reference for the second half, where Cancel must leave the stored profile equal
    // to it.
    SheetProfile profile = stored();
    EXPECT_EQ(profile.pagelength, 60);
    EXPECT_EQ(profile.repeatrows, "2");
    EXPECT_EQ(profile.setup, "\\027M\\015");
    EXPECT_EQ(profile.printer, "second");

    dialog.show();
    Child<ValueEdit>(dialog, "PageLength")->SetText("5");
    Child<QLineEdit>(dialog, "Setup")->setText("\\027P");
    EXPECT_EQ(Child<QComboBox>(dialog, "SetupPreset")->currentIndex(),
              0);  // no preset holds these codes
    Child<QComboBox>(dialog, "Printer")->setCurrentIndex(0);
    // Adds a second entry to the list, so that the single "2" expected after Cancel shows that
    // lists are reloaded as well as fields.
    QTest::mouseClick(Child<QToolButton>(dialog, "AddRepeat"), Qt::LeftButton);
    Child<QPushButton>(dialog, "CancelBtn")->click();
    EXPECT_EQ(Child<ValueEdit>(dialog, "PageLength")->Text(), "60");
    EXPECT_EQ(Child<QLineEdit>(dialog, "Setup")->text(), "\\027M\\015");
    EXPECT_EQ(Child<QComboBox>(dialog, "SetupPreset")->currentText(), "Epson: 12 cpi сжатый");
    EXPECT_EQ(Child<QComboBox>(dialog, "Printer")->currentText(), "second");
    EXPECT_EQ(Texts(*Child<QListWidget>(dialog, "RepeatRows")), QStringList{"2"});
    EXPECT_EQ(stored(), profile);

    // A printer no longer among the destinations keeps its name.
    dialog.SetPageText(PageControl::Printer, "gone");
    dialog.show();
    EXPECT_EQ(Child<QComboBox>(dialog, "Printer")->currentText(), "gone");
    EXPECT_EQ(dialog.PageText(PageControl::Printer), "gone");

    // A value that cannot be printed is refused by OK with its message; the stored one stays.
    Child<QLineEdit>(dialog, "Setup")->setText("\\999");
    Child<QPushButton>(dialog, "OKBtn")->click();
    // The whole list of errors is compared, which also shows that the earlier OK raised none.
    EXPECT_EQ(Messages(MessageKind::Error),
              std::vector<std::string>{"Строка настройки принтера '\\999': код \\999 больше 255."});
    EXPECT_EQ(stored().setup, "\\027M\\015");
    EXPECT_EQ(Child<QLineEdit>(dialog, "Setup")->text(),
              "\\027M\\015");  // so the next save is not refused again
}

// Every caption whole inside its tab, every tab inside the bar, the bar inside the page
// control, and nothing to scroll.
void ExpectTabsFit(const TPSettings& dialog, const std::string& what) {
    // The checks go from the outside in: no scrolling or shortened text, the bar within the page
    // control, then each tab within the bar and each caption within its tab. A caption cut off by
    // any of these steps would fail with the name given in what.
    const QTabBar& bar = *Child<QTabWidget>(dialog, "PageControl1")->tabBar();
    EXPECT_FALSE(bar.usesScrollButtons()) << what;
    EXPECT_EQ(bar.elideMode(), Qt::ElideNone) << what;
    // The tab bar's scroll arrows are child tool buttons that can exist while hidden, so it is
    // their visibility that is checked and not their absence.
    for (const QToolButton* arrow : bar.findChildren<QToolButton*>()) {
        EXPECT_FALSE(arrow->isVisible()) << what;
    }
    EXPECT_TRUE(Child<QTabWidget>(dialog, "PageControl1")->rect().contains(bar.geometry()))
        << what << " bar " << bar.geometry().width();
    // Sets a floor for the font, so that the captions cannot be made to fit by shrinking them
    // further.
    EXPECT_GE(bar.font().pixelSize(), 8) << what;
    for (int index = 0; index < bar.count(); ++index) {
        const QRect tab = bar.tabRect(index);
        EXPECT_TRUE(bar.rect().contains(tab)) << what << " tab " << index;
        // The 2 leaves a pixel free on both sides of the caption.
        EXPECT_LE(bar.fontMetrics().horizontalAdvance(bar.tabText(index)), tab.width() - 2)
            << what << " tab " << index;
    }
}

TEST_F(SettingsDialogTest, TabCaptionsFitInsideTheBar) {
    TPSettings& dialog = Dialog();
    // Lets pending show and layout events run, since the tab rectangles are measured right after.
    QCoreApplication::processEvents();
    ExpectTabsFit(dialog, "every page");
    for (int page = 0; page < Child<QTabWidget>(dialog, "PageControl1")->count(); ++page) {
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(page);
        Screenshot(dialog, QStringLiteral("settings_dialog_page%1").arg(page + 1));
    }
    Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(0);
    // Going through the pages must not have stretched the dialog beyond its fixed layout.
    EXPECT_EQ(dialog.size(), QSize(264, 298));
}

TEST_F(SettingsDialogTest, AddWithNothingSelectedAppends) {
    TPSettings& dialog = Dialog();
    for (const PageCase& c : kPages) {
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(c.page);
        dialog.SetItems(c.list, {"1", "2"});
        Page page = PageOf(dialog, c.page);
        page.value->SetText("2");
        QTest::mouseClick(page.add, Qt::LeftButton);
        // A value already in the list is accepted again: duplicates are neither refused nor
        // merged.
        EXPECT_EQ(Texts(*page.list), QStringList({"1", "2", "2"})) << c.name;
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsDialogTest, AddInsertsBeforeTheFirstSelected) {
    TPSettings& dialog = Dialog();
    for (const PageCase& c : kPages) {
        Page page = Prepared(dialog, c, "7");
        QTest::mouseClick(page.add, Qt::LeftButton);
        page.value->SetText("8");
        QTest::mouseClick(page.add, Qt::LeftButton);
        EXPECT_EQ(Texts(*page.list), QStringList({"1", "7", "8", "2", "3", "4", "5"})) << c.name;
        // Each insertion goes in front of the first selected row and pushes the selection down by
        // one. "7" lands at row 1 and moves the selection from {1, 3} to {2, 4}; "8" then lands at
        // row 2, after "7", and moves it to {3, 5}. Repeated adding thus keeps the order of entry.
        EXPECT_EQ(SelectedRows(*page.list), (std::vector<int>{3, 5})) << c.name;
    }
}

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
            // "4" was at row 3 and is still selected; with "2" gone it stands at row 2, so a
            // second press removes it without a new selection.
            EXPECT_EQ(SelectedRows(*page.list), std::vector<int>{2}) << c.name;
            QTest::mouseClick(page.remove, Qt::LeftButton);
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "3", "5"})) << c.name;
        }
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsDialogTest, SetReplacesEverySelectedOrTheFirst) {
    TPSettings& dialog = Dialog();
    for (const PageCase& c : kPages) {
        Page page = Prepared(dialog, c, "0");
        QTest::mouseClick(page.set, Qt::LeftButton);
        if (c.everySelected) {
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "0", "3", "0", "5"})) << c.name;
            // Set clears the selection of what it replaced, so a second press would have nothing
            // to act on.
            EXPECT_TRUE(SelectedRows(*page.list).empty()) << c.name;
        } else {
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "0", "3", "4", "5"})) << c.name;
            // Only row 1 was replaced and deselected; row 3 waits for the next press.
            EXPECT_EQ(SelectedRows(*page.list), std::vector<int>{3}) << c.name;
        }
    }
}

TEST_F(SettingsDialogTest, ShiftClickSelectsARun) {
    TPSettings& dialog = Dialog();
    const PageCase& c = kPages[0];
    Page page = Prepared(dialog, c);
    // A plain click drops the selection made by Prepared and sets the start of the run that the
    // Shift click extends to row 3.
    ClickItem(*page.list, 1);
    ClickItem(*page.list, 3, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(*page.list), (std::vector<int>{1, 2, 3}));
    QTest::mouseClick(page.remove, Qt::LeftButton);
    EXPECT_EQ(Texts(*page.list), QStringList({"1", "5"}));
}

TEST_F(SettingsDialogTest, NothingSelectedShowsTheNotice) {
    TPSettings& dialog = Dialog();
    for (const PageCase& c : kPages) {
        for (const bool set : {false, true}) {
            Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(c.page);
            // Replacing the items also leaves nothing selected, which is the state this test needs
            // in both rounds.
            dialog.SetItems(c.list, {"1", "2"});
            Page page = PageOf(dialog, c.page);
            // Emptied for each press, so that the size check below proves exactly one message per
            // press.
            messages_.clear();
            QTest::mouseClick(set ? page.set : page.remove, Qt::LeftButton);
            EXPECT_EQ(Messages(MessageKind::Notice), std::vector<std::string>{c.notice}) << c.name;
            EXPECT_EQ(messages_.size(), 1u);
            EXPECT_EQ(Texts(*page.list), QStringList({"1", "2"})) << c.name;
        }
    }
}

TEST_F(SettingsDialogTest, TypedValueIsCorrectedOnlyWhenTheFocusLeaves) {
    TPSettings& dialog = Dialog();
    dialog.activateWindow();
    // Focus events reach the field only in an active window; without this wait the corrections
    // below might not happen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.SetItems(WorkingList::ColsWidth, {"20"});
    TypeInto(*Child<ValueEdit>(dialog, "ColWidth"), "300");
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "300");
    QTest::mouseClick(Child<QToolButton>(dialog, "AddCol"), Qt::LeftButton);
    // The button takes the text as it stands, so a width of 300 enters the list although the
    // field's own range ends at 272.
    EXPECT_EQ(Texts(*Child<QListWidget>(dialog, "ColsWidth")), QStringList({"20", "300"}));
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(),
              "300");  // the speed button took no focus
    // The click moves the focus to the list, and that is when 300 is brought down to 272. Clicking
    // the row does not copy its "20" into the field.
    ClickItem(*Child<QListWidget>(dialog, "ColsWidth"), 0);
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "272");

    // Pairs of typed keys and the text left once the focus is gone. Numbers are brought into 0 to
    // 272, so -5 gives 0 and 999 gives 272; letters drop out of "1a2b"; a lone "-" and a signed
    // "+7" stay as typed.
    const std::pair<const char*, const char*> typed[] = {
        {"-5", "0"}, {"-", "-"}, {"1a2b", "12"}, {"+7", "+7"}, {"50", "50"}, {"999", "272"},
    };
    for (const auto& [keys, shown] : typed) {
        TypeInto(*Child<ValueEdit>(dialog, "ColWidth"), keys);
        ClickItem(*Child<QListWidget>(dialog, "ColsWidth"), 0);
        EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), shown) << keys;
    }
    // The arrows step within the range.
    TypeInto(*Child<ValueEdit>(dialog, "ColWidth"), "300");
    QTest::keyClick(Child<ValueEdit>(dialog, "ColWidth"), Qt::Key_Up);
    // Stepping up from 300 ends at the upper limit of 272 and not at 301.
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "272");
    TypeInto(*Child<ValueEdit>(dialog, "ColWidth"), "0");
    QTest::keyClick(Child<ValueEdit>(dialog, "ColWidth"), Qt::Key_Down);
    // At the lower limit a step down changes nothing.
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "0");
    QTest::keyClick(Child<ValueEdit>(dialog, "ColWidth"), Qt::Key_Up);
    EXPECT_EQ(Child<ValueEdit>(dialog, "ColWidth")->Text(), "1");
}

TEST_F(SettingsDialogTest, OkStoresCancelReloadsCloseBoxKeeps) {
    TPSettings& dialog = Dialog();
    const auto stored = [this] { return ReadStoredProfile(registryPath_, 1).colswidth; };
    // Kept as text, so that the final check can expect just ",5" added at the end.
    const std::string defaults = stored();

    QTest::mouseClick(Child<QToolButton>(dialog, "AddCol"), Qt::LeftButton);  // appends "20"
    Child<QPushButton>(dialog, "CancelBtn")->click();
    EXPECT_FALSE(dialog.isVisible());
    // The added entry made 21; Cancel reloads the stored 20.
    EXPECT_EQ(Child<QListWidget>(dialog, "ColsWidth")->count(), 20);
    EXPECT_EQ(stored(), defaults);

    dialog.show();
    Child<ValueEdit>(dialog, "ColWidth")->SetText("5");
    QTest::mouseClick(Child<QToolButton>(dialog, "AddCol"), Qt::LeftButton);
    dialog.close();  // the close box: nothing stored, the edit stays
    EXPECT_FALSE(dialog.isVisible());
    // Cancel and the close box both hide the dialog, but here the unsaved "5" stays in the list as
    // the 21st entry.
    EXPECT_EQ(Child<QListWidget>(dialog, "ColsWidth")->count(), 21);
    EXPECT_EQ(stored(), defaults);

    // Showing the dialog again does not reload the lists, so this OK stores the edit left by the
    // close box.
    dialog.show();
    Child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(stored(), defaults + ",5");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsDialogTest, EscapeIsCancel) {
    TPSettings& dialog = Dialog();
    QTest::mouseClick(Child<QToolButton>(dialog, "AddCol"), Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // The count is back at 20, so Escape reloads the stored values as Cancel does and does not
    // just hide the dialog.
    EXPECT_EQ(Child<QListWidget>(dialog, "ColsWidth")->count(), 20);
}

TEST_F(SettingsDialogTest, OkClosesEvenWhenTheSaveFails) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    dialog.show();
    // The bad value is in a field of the main form, not of the dialog: OK saves the form's values
    // as well, so it can fail for a reason the dialog does not show.
    Child<QLineEdit>(form, "Startrow")->setText("x");
    Child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Messages(MessageKind::Error), std::vector<std::string>{"'x' — не целое число."});
}

TEST_F(SettingsDialogTest, LastPageIsKeptBetweenOpenings) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    // A value no page has, so that a callback that did not run cannot pass for page 0.
    int shownPage = -1;
    // Queued before the click that opens the dialog, because that click does not return until the
    // dialog is closed. The callback runs in between, reads the page, changes it and closes the
    // dialog; without it the test would hang.
    QTimer::singleShot(0, [&] {
        shownPage = Child<QTabWidget>(dialog, "PageControl1")->currentIndex();
        QTest::mouseClick(Child<QTabWidget>(dialog, "PageControl1")->tabBar(), Qt::LeftButton,
                          Qt::NoModifier,
                          Child<QTabWidget>(dialog, "PageControl1")->tabBar()->tabRect(2).center());
        Child<QPushButton>(dialog, "OKBtn")->click();
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(shownPage, 0);
    QTimer::singleShot(0, [&] {
        shownPage = Child<QTabWidget>(dialog, "PageControl1")->currentIndex();
        Child<QPushButton>(dialog, "CancelBtn")->click();
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    // The third tab, chosen by the click in the first opening, is still in front.
    EXPECT_EQ(shownPage, 2);
}

TEST_F(SettingsDialogTest, OpensWhereItOpenedFirst) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    std::vector<QPoint> places;
    for (int opening = 0; opening < 3; ++opening) {
        // The same pattern as above: the place is noted while the dialog is open, and Cancel lets
        // the click return before the loop goes on.
        QTimer::singleShot(0, [&] {
            places.push_back(dialog.frameGeometry().topLeft());
            Child<QPushButton>(dialog, "CancelBtn")->click();
        });
        QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    }
    // Guards the indexing below and shows that the callback ran in all three openings.
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0]);
    // The expected place is worked out from the dialog's own frame size, centred on the part of
    // the screen that is free for windows; 2 pixels allow for rounding.
    QRect centred = dialog.frameGeometry();
    centred.moveCenter(form.screen()->availableGeometry().center());
    EXPECT_LE((places[0] - centred.topLeft()).manhattanLength(), 2);
}

}  // namespace
}  // namespace rivarad::testing
