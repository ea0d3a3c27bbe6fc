// The locale's conventions as the print takes them from Qt: dates in header rows under the C,
// an English and a Russian locale, with the pattern letters' meaning (MMM, MMMM month names,
// ddd, dddd day names) and the locale's own names.
#include <gtest/gtest.h>

#include <QLocale>

#include <string>

#include "cell_format.h"
#include "codepage.h"
#include "system_locale.h"

namespace rivarad {
namespace {

constexpr double kFifthOfMarch2024 = 45356;       // a Tuesday
constexpr double kFirstOfDecember2024 = 45627.5;  // a Sunday, at noon

struct DateCase {
    const char* what;
    const char* locale;
    const char* pattern;  // instead of the locale's short date format; empty: the locale's
    double date;
    const char* text;  // UTF-8
};

class LocaleDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(LocaleDates, PrintAsTheLocaleWritesThem) {
    const DateCase& c = GetParam();
    NumberLocale locale = NumberLocaleOf(QLocale(QString::fromLatin1(c.locale)));
    if (*c.pattern != '\0') {
        locale.shortDateFormat = c.pattern;
    }
    locale.timeFormat = "HH:mm";
    const CodePageConverter pages({1251, 866});
    EXPECT_EQ(CellText(Value::Date(c.date), TextContext{locale, &pages}), pages.ToAnsi(c.text))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocaleDates,
    ::testing::Values(
        // The locales' short dates: C's "d MMM yyyy" names the month.
        DateCase{"c", "C", "", kFifthOfMarch2024, "5 Mar 2024"},
        DateCase{"en_US", "en_US", "", kFifthOfMarch2024, "3/5/24"},
        DateCase{"ru_RU", "ru_RU", "", kFifthOfMarch2024, "05.03.2024"},
        DateCase{"c_time", "C", "", kFirstOfDecember2024, "1 Dec 2024 12:00"},
        // Every letter group in each locale's names.
        DateCase{"c_names", "C", "ddd dddd MMM MMMM", kFifthOfMarch2024, "Tue Tuesday Mar March"},
        DateCase{"en_US_names", "en_US", "dddd, MMMM d, yyyy", kFirstOfDecember2024,
                 "Sunday, December 1, 2024 12:00"},
        DateCase{"ru_RU_names", "ru_RU", "dddd, d MMMM yyyy", kFifthOfMarch2024,
                 "вторник, 5 марта 2024"},
        DateCase{"ru_RU_short_names", "ru_RU", "ddd d MMM", kFirstOfDecember2024,
                 "вс 1 дек. 12:00"},
        // Numbers keep their meaning; a longer run is the longest group and the rest.
        DateCase{"numbers", "C", "d dd M MM yy yyyy", kFifthOfMarch2024, "5 05 3 03 24 2024"},
        DateCase{"long_run", "C", "MMMMM", kFifthOfMarch2024, "March3"},
        DateCase{"quoted", "C", "'MMM' MMM", kFifthOfMarch2024, "MMM Mar"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(NumberLocaleOf, SeparatorsOfTheLocales) {
    const NumberLocale c = NumberLocaleOf(QLocale::c());
    EXPECT_EQ(c.decimalSeparator, '.');
    const NumberLocale ru = NumberLocaleOf(QLocale(QStringLiteral("ru_RU")));
    EXPECT_EQ(ru.decimalSeparator, ',');
    EXPECT_EQ(ru.groupSeparator, ' ');
    EXPECT_EQ(ListSeparator(ru), ';');
}

}  // namespace
}  // namespace rivarad
