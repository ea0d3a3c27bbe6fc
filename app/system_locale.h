#pragma once

#include <QLocale>

#include "cell_format.h"

namespace rivarad {

// The user's number, date and time conventions, from the system locale (LC_ALL, LC_NUMERIC,
// LANG). The print works in single-byte text: separators outside ASCII keep the defaults'
// shape, a space-like group separator (non-breaking or narrow) is given as a blank.
NumberLocale SystemNumberLocale();
// The same conventions of a given locale.
NumberLocale NumberLocaleOf(const QLocale& locale);

// The locale's list separator, as Windows gives it: ";" where the decimal separator is a comma,
// else ",".
inline char ListSeparator(const NumberLocale& locale) {
    return locale.decimalSeparator == ',' ? ';' : ',';
}

}  // namespace rivarad
