// The window in each language: Russian under a Russian locale with the captions of the tool,
// English elsewhere, Qt's own dialogs and buttons following. Each language's settings dialog,
// file dialog and error box are photographed into screenshots/ for a person to look at.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "field_caption.h"
#include "preview_window.h"
#include "settings_dialog.h"
#include "user_language.h"
#include "window_test_support.h"

namespace rivarad::testing {
namespace {

// The captions to expect in one language.
struct Language {
    const char* name;
    const char* print;
    const char* active;
    const char* cancel;
    const char* pageTab;
    const char* fileNameLabel;  // Qt's file dialog
    const char* error;          // the error box of a row that is no number
};

const Language kLanguages[] = {
    {"ru", "Печать", "Файл уже открыт и активен", "Отмена", "Страница",
     "&Имя файла:", "Поле «первая строка»: 'x' — не целое число."},
    {"en", "Print", "File already open and active", "Cancel", "Page",
     "File &name:", "The field \"first row\": 'x' is not a valid integer value."},
};

class LanguageTest : public WindowTest, public ::testing::WithParamInterface<Language> {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        InstallTranslations({QString::fromLatin1(GetParam().name)});
    }
    void TearDown() override {
        WindowTest::TearDown();
        InstallTranslations({QStringLiteral("ru")});  // the other window tests' language
    }
    QString Shot(const char* what) const {
        return QStringLiteral("language_%1_%2").arg(QString::fromLatin1(GetParam().name), what);
    }
};

TEST_P(LanguageTest, WindowDialogAndErrorBoxSpeakTheLanguage) {
    const Language& language = GetParam();
    TMainForm& form = Start();
    EXPECT_EQ(WithoutMnemonic(Child<QToolButton>(form, "SpeedButton2")->text()), language.print);
    EXPECT_EQ(WithoutMnemonic(Child<QCheckBox>(form, "cbFActive")->text()), language.active);
    Screenshot(form, Shot("main_window"));

    TPSettings& dialog = *form.Settings();
    dialog.show();
    auto* pages = Child<QTabWidget>(dialog, "PageControl1");
    EXPECT_EQ(WithoutMnemonic(Child<QPushButton>(dialog, "CancelBtn")->text()), language.cancel);
    EXPECT_EQ(WithoutMnemonic(pages->tabText(pages->count() - 1)), language.pageTab);
    pages->setCurrentIndex(pages->count() - 1);
    Screenshot(dialog, Shot("settings"));
    dialog.hide();

    // The error box, real, as a person sees it.
    SetMessageShower({});
    BoxCloser closer(Shot("error_box"));
    // The settings dialog's OK checks the profile first, and the row that is no number is
    // refused; the dialog stays open until Cancel.
    QTimer::singleShot(0, [&] {
        Child<QLineEdit>(form, "Startrow")->setText("x");
        Child<QPushButton>(dialog, "OKBtn")->click();
        Child<QPushButton>(dialog, "CancelBtn")->click();
    });
    QTest::mouseClick(Child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].text, language.error);
    EXPECT_EQ(closer.seen[0].title, "Rivarad for Excel");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(closer.seen[0].buttonText, "OK");
}

// The preview's "Save as" dialog is Qt's own: its labels and buttons come from Qt's
// translations.
TEST_P(LanguageTest, FileDialogFollowsTheLanguage) {
    const Language& language = GetParam();
    PreviewWindow preview(std::make_shared<PreviewLines>());
    preview.Begin({});
    preview.Finish(true);  // saving is offered once the print has ended whole
    preview.show();
    QString label;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (auto* name = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))) {
            label = name->text();
        }
        if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
        }
        Screenshot(*dialog, Shot("file_dialog"));
        QMetaObject::invokeMethod(dialog, "reject");
    });
    Child<QPushButton>(preview, "SaveButton")->click();
    EXPECT_EQ(label, language.fileNameLabel);
    EXPECT_TRUE(buttons.contains(language.cancel)) << buttons.join(',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rivarad::testing
