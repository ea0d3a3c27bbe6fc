// The translations installed from a list of UI languages, and the plural forms of a count in
// Russian (1, 2, 5 and 21 take three different forms) and in English.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

#include "user_language.h"
#include "user_text.h"

namespace rivarad {
namespace {

QCoreApplication& Application() {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it exists, so these
    // are static. The object is created on the first call and is not deleted.
    static int argc = 1;
    static char name[] = "rivarad-test";
    static char* argv[] = {name, nullptr};
    static auto* application = new QCoreApplication(argc, argv);
    return *application;
}

// The constructor makes sure an application exists before a test installs translations, and the
// destructor goes back to English so that no test leaves its language to the next.
class UserLanguageTest : public ::testing::Test {
  protected:
    UserLanguageTest() { Application(); }
    ~UserLanguageTest() override { InstallTranslations({QStringLiteral("en")}); }
};

// The page length goes to Tr as the count that selects the plural form and fills %n; FormatText
// then puts 3 in place of %1.
std::string RepeatedRows(int pageLength) {
    return FormatText(Tr("RowLayout", "The repeated rows (%1) leave no room on a page of %n lines",
                         nullptr, pageLength),
                      {"3"});
}

std::string Imported(int profiles) {
    return FormatText(Tr("PrintOptions", "Imported %n profile(s) from %1", nullptr, profiles),
                      {"a.reg"});
}

// A language without a translation is passed over, so uk, ru gives ru, while English stops the
// search, so en-US, ru gives en. C and C.UTF-8 count as English, and a list that yields nothing
// also ends in en.
TEST_F(UserLanguageTest, FirstLanguageWithATranslationWinsAndEnglishEndsTheSearch) {
    const struct {
        QStringList languages;
        const char* installed;
    } cases[] = {
        {{"ru-RU"}, "ru"},
        {{"uk", "ru"}, "ru"},
        {{"ru_RU.UTF-8"}, "ru"},
        {{"en-US", "ru"}, "en"},
        {{"C"}, "en"},
        {{"de-DE"}, "en"},
        {{}, "en"},
        {{"C.UTF-8", "ru"}, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.join(':').toStdString());
        EXPECT_EQ(InstallTranslations(c.languages).toStdString(), c.installed);
        // Looks up a real message as well, so the returned name has to match the translation in
        // effect.
        EXPECT_EQ(Tr("Workbook", "there is no such file"),
                  std::string(c.installed) == "ru" ? "такого файла нет" : "there is no such file");
    }
}

TEST_F(UserLanguageTest, QtsOwnButtonsFollowTheLanguage) {
    InstallTranslations({QStringLiteral("ru")});
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Отмена");
    // Installing English after Russian must also take Qt's Russian texts out again.
    InstallTranslations({QStringLiteral("en")});
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancel");
}

TEST_F(UserLanguageTest, RussianHasThreePluralForms) {
    InstallTranslations({QStringLiteral("ru")});
    const std::string start = "Повторяемые строки (3) не оставляют места на странице длиной в ";
    EXPECT_EQ(RepeatedRows(1), start + "1 строку");
    EXPECT_EQ(RepeatedRows(2), start + "2 строки");
    EXPECT_EQ(RepeatedRows(5), start + "5 строк");
    // The form follows the last digit here: 21 is worded like 1, not like 5.
    EXPECT_EQ(RepeatedRows(21), start + "21 строку");
    EXPECT_EQ(Imported(1), "Импортирован 1 профиль из a.reg");
    EXPECT_EQ(Imported(2), "Импортировано 2 профиля из a.reg");
    EXPECT_EQ(Imported(5), "Импортировано 5 профилей из a.reg");
    EXPECT_EQ(Imported(21), "Импортирован 21 профиль из a.reg");
}

TEST_F(UserLanguageTest, EnglishHasTwo) {
    InstallTranslations({QStringLiteral("en")});
    const std::string start = "The repeated rows (3) leave no room on a page of ";
    EXPECT_EQ(RepeatedRows(1), start + "1 line");
    EXPECT_EQ(RepeatedRows(2), start + "2 lines");
    EXPECT_EQ(RepeatedRows(5), start + "5 lines");
    EXPECT_EQ(RepeatedRows(21), start + "21 lines");
    // The source text says profile(s), so English too needs its plural forms installed to read 1
    // profile and 21 profiles.
    EXPECT_EQ(Imported(1), "Imported 1 profile from a.reg");
    EXPECT_EQ(Imported(21), "Imported 21 profiles from a.reg");
}

}  // namespace
}  // namespace rivarad
