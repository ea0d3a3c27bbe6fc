#pragma once

#include <string>

#include "codepage.h"
#include "value.h"

namespace rivarad {

// What the user's locale decides about numbers and dates in cell texts. The tool fills it from
// the system locale; tests choose it.
struct NumberLocale {
    char decimalSeparator = '.';
    char groupSeparator = ',';
    std::string shortDateFormat = "dd.MM.yyyy";  // d, dd, M, MM, yy, yyyy and literal characters
};

// Everything the text forms of cells depend on.
struct TextContext {
    NumberLocale locale;
    const CodePageConverter* codePages = nullptr;
};

// A number in the general form with 15 significant digits ("1234,5", "1E15", "1,5E-5").
std::string NumberText(long double number, const NumberLocale& locale);

// The text form of a value in the ANSI code page; throws when the value has no text form
// (error values and other kinds).
std::string CellText(const Value& value, const TextContext& context);

// What one table cell adds to its line: numbers rounded to places and right-aligned in width,
// texts left-aligned after one space or spilling into the empty cells after them. spillCount is
// the row's count of characters the line already runs past its columns; it may change here.
// Nothing fails: a cell that cannot be formatted prints blank.
std::string FormatTableCell(const Value& value, int width, int places, int& spillCount,
                            const TextContext& context);

}  // namespace rivarad
