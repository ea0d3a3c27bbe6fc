// The windows on the keyboard alone: Return and Ctrl+P print, Ctrl+Shift+P and F5 show the
// preview, every button and labelled field carries an Alt+letter of its own in both languages,
// and Tab reaches every control of every settings page in order.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <map>
#include <memory>

#include "field_caption.h"
#include "memory_sheet.h"
#include "preview_window.h"
#include "print_progress.h"
#include "settings_dialog.h"
#include "window_test_support.h"

namespace rivarad::testing {
namespace {

// The letter a caption's "&" marks, lower case; none when it has no mnemonic.
QChar MnemonicOf(const QString& caption) {
    for (qsizetype at = 0; at + 1 < caption.size(); ++at) {
        if (caption[at] == u'&') {
            if (caption[at + 1] != u'&') {
                return caption[at + 1].toLower();
            }
            ++at;
        }
    }
    return {};
}

// The captions of a window as they stand on the screen now that need an Alt+letter: every
// button with a caption, every label that names a control, every tab.
std::vector<std::pair<QString, QString>> CaptionsNeedingMnemonics(QWidget& window) {
    std::vector<std::pair<QString, QString>> captions;  // what, caption
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->window() == &window && button->isVisibleTo(&window) &&
            !button->text().isEmpty()) {
            captions.emplace_back(button->objectName(), button->text());
        }
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->window() == &window && label->isVisibleTo(&window) &&
            label->buddy() != nullptr) {
            captions.emplace_back("label of " + label->buddy()->objectName(), label->text());
        }
    }
    for (QTabBar* tabs : window.findChildren<QTabBar*>()) {
        if (tabs->window() != &window) {
            continue;
        }
        for (int index = 0; index < tabs->count(); ++index) {
            captions.emplace_back(QStringLiteral("tab %1").arg(index), tabs->tabText(index));
        }
    }
    return captions;
}

// Every caption has an Alt+letter and no two of a window share one.
void ExpectOwnMnemonics(QWidget& window, const QString& where) {
    SCOPED_TRACE(where.toStdString());
    const auto captions = CaptionsNeedingMnemonics(window);
    EXPECT_FALSE(captions.empty());
    std::map<QChar, QString> taken;
    for (const auto& [what, caption] : captions) {
        const QChar letter = MnemonicOf(caption);
        EXPECT_FALSE(letter.isNull())
            << what.toStdString() << " \"" << caption.toStdString() << "\" has no mnemonic";
        if (letter.isNull()) {
            continue;
        }
        const auto [at, added] = taken.emplace(letter, caption);
        EXPECT_TRUE(added) << "\"" << caption.toStdString() << "\" and \""
                           << at->second.toStdString() << "\" share Alt+"
                           << QString(letter).toStdString();
    }
}

class KeyboardTest : public WindowTest {
  protected:
    // The window over book.xls of three rows, active, with the file chosen.
    TMainForm& StartActive() {
        QFile file(work_ + "/book.xls");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        auto sheet = std::make_shared<MemoryWorksheet>();
        for (int row = 1; row <= 3; ++row) {
            sheet->Set(1, row, Value::Text("row" + std::to_string(row)));
        }
        TMainForm& form = Start();
        state_->files[(form.Directory() + "/book.xls").toStdString()] = sheet;
        ClickItem(*Child<QListWidget>(form, "FileListBox1"), 0);
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        return form;
    }
    // The rows of the book the printer received.
    std::string Printed() const {
        std::string all;
        for (const std::string& job : printer_.jobs) {
            all += job;
        }
        return all;
    }
};

// Return prints wherever no control takes it itself (in the folder list it opens the folder);
// Ctrl+P prints, Ctrl+Shift+P and F5 show the preview, from any control.
TEST_F(KeyboardTest, ReturnAndCtrlPPrintCtrlShiftPAndF5Preview) {
    enum class Does { Print, Preview, Nothing };
    struct Case {
        const char* focus;
        QKeySequence keys;
        Does does;
    };
    const Case cases[] = {
        {"FileListBox1", QKeySequence(Qt::Key_Return), Does::Print},
        {"Edit1", QKeySequence(Qt::Key_Return), Does::Print},
        {"Edit1", QKeySequence(Qt::KeypadModifier | Qt::Key_Enter), Does::Print},
        {"Finrow", QKeySequence(Qt::Key_Return), Does::Print},
        {"SpinEdit1", QKeySequence(Qt::Key_Return), Does::Print},
        {"DriveComboBox1", QKeySequence(Qt::Key_Return), Does::Print},
        {"Startcol", QKeySequence(Qt::CTRL | Qt::Key_P), Does::Print},
        {"FileListBox1", QKeySequence(Qt::CTRL | Qt::Key_P), Does::Print},
        {"Edit1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), Does::Preview},
        {"Tabstart", QKeySequence(Qt::Key_F5), Does::Preview},
        {"DirectoryListBox1", QKeySequence(Qt::Key_Return), Does::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " " + c.keys.toString().toStdString());
        TMainForm& form = StartActive();
        auto* control = Child<QWidget>(form, c.focus);
        control->setFocus(Qt::TabFocusReason);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keySequence(focused, c.keys);
        EXPECT_TRUE(messages_.empty())
            << (messages_.empty() ? "" : messages_[0].text.toStdString());
        switch (c.does) {
            case Does::Print:
                EXPECT_NE(Printed().find("row3"), std::string::npos);
                EXPECT_EQ(form.Preview(), nullptr);
                break;
            case Does::Preview:
                EXPECT_TRUE(printer_.jobs.empty());
                ASSERT_NE(form.Preview(), nullptr);
                EXPECT_NE(form.Preview()->Text().indexOf("row3"), -1);
                break;
            case Does::Nothing:
                EXPECT_TRUE(printer_.jobs.empty());
                EXPECT_EQ(form.Preview(), nullptr);
                break;
        }
        printer_.jobs.clear();
        messages_.clear();
        form_.reset();
    }
}

// Return prints what the window shows: the last row typed just now, without leaving its edit.
TEST_F(KeyboardTest, ReturnInATypedLastRowPrintsToIt) {
    TMainForm& form = StartActive();
    auto* finrow = Child<QLineEdit>(form, "Finrow");
    finrow->setFocus(Qt::TabFocusReason);
    finrow->selectAll();
    QTest::keyClicks(finrow, "2");
    QTest::keyClick(finrow, Qt::Key_Return);
    EXPECT_NE(Printed().find("row2"), std::string::npos);
    EXPECT_EQ(Printed().find("row3"), std::string::npos);
    EXPECT_EQ(form.focusWidget(), finrow);
}

// A button with the focus takes Return itself, as in a dialog: "Дополнительные настройки".
TEST_F(KeyboardTest, ReturnOnAFocusedButtonClicksIt) {
    TMainForm& form = StartActive();
    bool dialogShown = false;
    QTimer::singleShot(0, [&] {
        dialogShown = form.Settings()->isVisible();
        form.Settings()->reject();
    });
    auto* more = Child<QPushButton>(form, "BitBtn1");
    more->setFocus(Qt::TabFocusReason);
    QTest::keyClick(more, Qt::Key_Return);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(printer_.jobs.empty());
}

class MnemonicTest : public KeyboardTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        KeyboardTest::SetUp();
        InstallTranslations({QString::fromLatin1(GetParam())});
    }
    void TearDown() override {
        KeyboardTest::TearDown();
        InstallTranslations({QStringLiteral("ru")});  // the other window tests' language
    }
};

// Every window as it is shown: the main window, every page of the settings, the progress and
// the preview.
TEST_P(MnemonicTest, EveryCaptionHasAnAltLetterOfItsOwn) {
    TMainForm& form = StartActive();
    ExpectOwnMnemonics(form, "main window");

    TPSettings& dialog = *form.Settings();
    dialog.show();
    auto* pages = Child<QTabWidget>(dialog, "PageControl1");
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        ExpectOwnMnemonics(dialog, "settings, page " + WithoutMnemonic(pages->tabText(page)));
    }
    dialog.hide();

    PrintProgressDialog progress(&form);
    progress.show();
    ExpectOwnMnemonics(progress, "progress");
    progress.hide();

    PreviewWindow preview(std::make_shared<PreviewLines>());
    preview.show();
    ExpectOwnMnemonics(preview, "preview");
}

// Alt with a caption's letter pressed on a widget, as the keyboard of either layout sends it.
void PressAltWith(QWidget* widget, const QString& caption) {
    const QChar letter = MnemonicOf(caption);
    ASSERT_FALSE(letter.isNull()) << caption.toStdString();
    const auto key = static_cast<Qt::Key>(letter.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, widget, key, QString(letter), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, widget, key, QString(letter), Qt::AltModifier);
}

// The letters work: Alt with the letter of "последняя строка" puts the focus in its edit, with
// the letter of "Печать" prints.
TEST_P(MnemonicTest, AltWithTheLetterReachesTheControl) {
    TMainForm& form = StartActive();
    auto* label = Child<QLabel>(form, "Label8");
    PressAltWith(&form, label->text());
    EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(form, "Finrow"));

    const QString print = Child<QToolButton>(form, "SpeedButton2")->text();
    PressAltWith(QApplication::focusWidget(), print);
    // The button clicks itself after its press is shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !printer_.jobs.empty(); }, 5000));
    EXPECT_NE(Printed().find("row3"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Languages, MnemonicTest, ::testing::Values("ru", "en"),
                         [](const auto& info) { return std::string(info.param); });

// The name of the control a focused widget belongs to (a value control's inner edit is part
// of it, the tabs of the page control).
std::string ControlOf(QWidget* widget, QWidget& window) {
    for (QWidget* at = widget; at != nullptr && at != &window; at = at->parentWidget()) {
        if (!at->objectName().isEmpty() && !at->objectName().startsWith("qt_")) {
            return at->objectName().toStdString();
        }
    }
    return {};
}

// Tab on every page: from the tabs down the left column (value, "Добавить", "Удалить",
// "Задать"), to the list, then to OK and Cancel, reaching every control of the page.
TEST_F(KeyboardTest, TabReachesEveryControlOfEveryPageInOrder) {
    TMainForm& form = Start();
    TPSettings& dialog = *form.Settings();
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* pages = Child<QTabWidget>(dialog, "PageControl1");
    const std::vector<std::vector<std::string>> orders = {
        {"ColWidth", "AddCol", "RemoveCol", "SetWidth", "ColsWidth"},
        {"LineIndex", "AddLine", "RemoveLine", "SetLine", "HorLines"},
        {"SpaceIndex", "AddSpace", "RemoveSpace", "SetSpace", "HorSpaces"},
        {"CommaValue", "AddComma", "RemoveComma", "SetComma", "Commas"},
        {"PageLength", "RepeatIndex", "AddRepeat", "RemoveRepeat", "SetRepeat", "RepeatRows",
         "SetupPreset", "Setup", "Printer"},
    };
    ASSERT_EQ(pages->count(), static_cast<int>(orders.size()));
    for (int page = 0; page < pages->count(); ++page) {
        SCOPED_TRACE(page);
        pages->setCurrentIndex(page);
        pages->tabBar()->setFocus(Qt::TabFocusReason);
        std::vector<std::string> reached;
        for (int press = 0; press < 40; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const std::string control = ControlOf(QApplication::focusWidget(), dialog);
            if (control == "PageControl1") {
                break;
            }
            reached.push_back(control);
        }
        // The page's controls in their order, then the dialog's buttons.
        std::vector<std::string> expected = orders[static_cast<std::size_t>(page)];
        expected.insert(expected.end(), {"OKBtn", "CancelBtn"});
        std::vector<std::string> inOrder;
        for (const std::string& name : reached) {
            if (std::find(expected.begin(), expected.end(), name) != expected.end()) {
                inOrder.push_back(name);
            }
        }
        EXPECT_EQ(inOrder, expected);
        // And nothing of the page is left out.
        for (QWidget* child : pages->widget(page)->findChildren<QWidget*>()) {
            if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus) &&
                child->focusProxy() == nullptr && !child->objectName().isEmpty()) {
                EXPECT_NE(
                    std::find(reached.begin(), reached.end(), child->objectName().toStdString()),
                    reached.end())
                    << child->objectName().toStdString() << " is not reached by Tab";
            }
        }
    }
}

}  // namespace
}  // namespace rivarad::testing
