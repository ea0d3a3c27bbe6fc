#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "codepage.h"
#include "value.h"

namespace rivarad {

// What the user's locale decides about numbers and dates in cell texts. The tool fills it from
// the system locale; tests choose it. Separators are single ASCII characters: a locale whose
// group separator is a non-breaking or narrow space is given as ' ' (texts may then hold any of
// the three).
struct NumberLocale {
    char decimalSeparator = '.';
    char groupSeparator = ',';
    // d, dd, ddd (short day name), dddd (long day name), M, MM, MMM (short month name), MMMM
    // (long month name), yy, yyyy, 'quoted' and other literal characters
    std::string shortDateFormat = "dd.MM.yyyy";
    std::string timeFormat = "HH:mm:ss";  // h, hh, H, HH, m, mm, s, ss, AP, ap, literals
    // The names of MMM, MMMM (January first) and of ddd, dddd (Monday first) as the locale writes
    // them in a date; the C locale's (English) unless the locale gives its own.
    std::array<std::string, 12> shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> longMonthNames = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
    std::array<std::string, 7> shortDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::array<std::string, 7> longDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                               "Friday", "Saturday", "Sunday"};
};

// Everything the text forms of cells depend on. Without code pages, texts keep their ASCII
// characters and every other character becomes "?". When missing is given, every character
// that becomes "?" because the code pages lack it is counted there.
struct TextContext {
    NumberLocale locale;
    const CodePageConverter* codePages = nullptr;
    MissingCount* missing = nullptr;
};

// A number in the general form with 15 significant digits ("1234,5", "1E15", "1,5E-5").
std::string NumberText(long double number, const NumberLocale& locale);

// The number a text holds in the locale's notation, or nothing: blanks around it, an optional
// sign, digits with group separators between them, an optional decimal separator with digits
// and an optional exponent ("E-5"); at least one digit. "12,5" is 12.5 where the decimal
// separator is the comma.
std::optional<double> NumberFromText(std::string_view utf8, const NumberLocale& locale);

// The text form of a value in the ANSI code page; throws when the value has no text form
// (error values and other kinds, dates outside the years 100 to 9999, NaN and infinities).
// Integers print in decimal, floating-point numbers as NumberText, currency amounts with up to
// four decimals ("12,5"), logical values as "-1" and "0". A date prints in the short date format,
// followed by a blank and the time when it has a time of day; the day 0 (30 December 1899) with
// a time of day prints the time alone.
std::string CellText(const Value& value, const TextContext& context);

// What one table cell adds to its line: numbers rounded to places and right-aligned in width,
// texts left-aligned after one space or spilling into the empty cells after them. spillCount is
// the row's count of characters the line already runs past its columns; it may change here.
// Nothing fails: a cell that cannot be formatted prints blank. A negative width counts as 0.
std::string FormatTableCell(const Value& value, int width, int places, int& spillCount,
                            const TextContext& context);
// The same, appended to a row's line.
void AppendTableCell(std::string& line, const Value& value, int width, int places, int& spillCount,
                     const TextContext& context);

}  // namespace rivarad
