/*
 * Copies the conventions of a QLocale into a plain NumberLocale, starting from its defaults and
 * replacing only what fits. Names and the date format are stored as UTF-8, while each separator
 * must fit in one char.
 */
#include "system_locale.h"

#include <QLocale>
#include <QString>

namespace rivarad {

NumberLocale SystemNumberLocale() {
    return NumberLocaleOf(QLocale::system());
}

NumberLocale NumberLocaleOf(const QLocale& locale) {
    NumberLocale numbers;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // A separator that is longer or outside ASCII leaves the default in place, since the cast to
    // char would garble it.
    if (decimal.size() == 1 && decimal[0].unicode() < 128) {
        numbers.decimalSeparator = static_cast<char>(decimal[0].unicode());
    }
    if (group.size() == 1 && group[0].unicode() < 128) {
        // For example, a narrow no-break space (U+202F) fails this test and becomes a blank below.
        numbers.groupSeparator = static_cast<char>(group[0].unicode());
    } else if (!group.isEmpty() && group[0].isSpace()) {
        numbers.groupSeparator = ' ';
    }
    numbers.shortDateFormat = locale.dateFormat(QLocale::ShortFormat).toStdString();
    // The names as a date holds them (Russian months in the genitive: "5 марта").
    for (int month = 1; month <= 12; ++month) {
        const auto at = static_cast<std::size_t>(month - 1);
        numbers.shortMonthNames[at] = locale.monthName(month, QLocale::ShortFormat).toStdString();
        numbers.longMonthNames[at] = locale.monthName(month, QLocale::LongFormat).toStdString();
    }
    for (int day = 1; day <= 7; ++day) {
        // Qt counts days from Monday as 1, so Monday lands at index 0.
        const auto at = static_cast<std::size_t>(day - 1);
        numbers.shortDayNames[at] = locale.dayName(day, QLocale::ShortFormat).toStdString();
        numbers.longDayNames[at] = locale.dayName(day, QLocale::LongFormat).toStdString();
    }
    return numbers;
}

}  // namespace rivarad
