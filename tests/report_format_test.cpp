/*
 * Pins down how cell values become the bytes of a printed table, from plain numbers up to whole
 * rows. NumberText and NumberFromText are checked first, then CellText, which gives a value its
 * full text, and last FormatTableCell, which fits a value into a column. Most checks are tables of
 * cases run by one parameterized test each, so a new rule usually needs just a new row.
 * FormatTableCell also takes a spill count by reference: the characters by which earlier texts
 * overran their columns, which later blank cells give back. Calls for one row must therefore run
 * from left to right with the same counter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cell_format.h"

namespace rivarad {
namespace {

// A locale that writes decimals with a comma and groups digits with blanks.
NumberLocale CommaLocale() {
    // Starts from the defaults, which write a dot for decimals and a comma for groups, as the
    // tests with a plain NumberLocale show.
    NumberLocale locale;
    locale.decimalSeparator = ',';
    locale.groupSeparator = ' ';
    locale.shortDateFormat = "dd.MM.yyyy";
    // A single H writes the hour without a leading zero, so a quarter of a day prints as 6:00:00.
    locale.timeFormat = "H:mm:ss";
    return locale;
}

TextContext CommaContext() {
    // The null pointer means no code page converter. Text outside ASCII then becomes one "?" per
    // character, not per byte: the two UTF-8 bytes C3 A9 give a single "?".
    return TextContext{CommaLocale(), nullptr};
}

// ---- NumberText -------------------------------------------------------------------------------

struct NumberCase {
    // Double literals in the table widen to this type without change, so the sum 0.1 + 0.2 arrives
    // with its binary error and must still print as 0,3.
    long double number;
    const char* text;
};

class NumberTextForms : public testing::TestWithParam<NumberCase> {};

// At most 15 significant digits are kept, and zeros at the end of the decimals are dropped.
// Comparison as whole strings also catches a stray sign, as in "-0".
TEST_P(NumberTextForms, FifteenDigitsFixedOrScientific) {
    EXPECT_EQ(NumberText(GetParam().number, CommaLocale()), GetParam().text);
}

// Rounding to 15 digits comes before the choice between fixed and scientific form. So
// -0.000099999999999999995 first becomes -0.0001 and prints fixed, while 1e-5 prints as 1E-5. At
// the upper end 1e14 still fits in 15 digits, but 1e15 needs 16 and turns scientific.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberTextForms,
    testing::Values(
        NumberCase{0.0L, "0"}, NumberCase{-0.0L, "0"}, NumberCase{1.0L, "1"},
        NumberCase{-1.5L, "-1,5"}, NumberCase{100.0L, "100"}, NumberCase{123.456, "123,456"},
        NumberCase{1234.5678, "1234,5678"}, NumberCase{0.1 + 0.2, "0,3"},
        NumberCase{2.0 / 3.0, "0,666666666666667"}, NumberCase{1.0 / 3.0, "0,333333333333333"},
        NumberCase{0.99999999999999995L, "1"}, NumberCase{999999999999999.0L, "999999999999999"},
        NumberCase{9.99999999999999949e14, "1E15"}, NumberCase{1e14L, "100000000000000"},
        NumberCase{1e15L, "1E15"}, NumberCase{1234567890123456.0L, "1,23456789012346E15"},
        // A 5 in the 16th digit rounds up, also where ties to even would round down.
        NumberCase{1234567890123445.0L, "1,23456789012345E15"},
        NumberCase{1234567890123444.0L, "1,23456789012344E15"},
        NumberCase{-123456789012345678.0L, "-1,23456789012346E17"}, NumberCase{1e100, "1E100"},
        NumberCase{1e-300, "1E-300"}, NumberCase{0.0001L, "0,0001"},
        NumberCase{0.00012345L, "0,00012345"}, NumberCase{1e-5L, "1E-5"},
        NumberCase{1.5e-5L, "1,5E-5"}, NumberCase{-0.000099999999999999995L, "-0,0001"},
        NumberCase{120000.0L, "120000"}, NumberCase{0.5L, "0,5"}));

TEST(NumberText, UsesTheLocaleSeparator) {
    NumberLocale dot;
    EXPECT_EQ(NumberText(1234.5L, dot), "1234.5");
    // The exponent has neither a plus sign nor leading zeros, and the locale's separator is used
    // in the mantissa too.
    EXPECT_EQ(NumberText(1.5e20L, dot), "1.5E20");
}

// ---- Numbers held as text ---------------------------------------------------------------------

struct TextNumberCase {
    const char* text;
    bool reads;
    // Compared only when the text reads as a number; the rows that must be refused just hold 0
    // here.
    double number;
};

class TextNumbers : public testing::TestWithParam<TextNumberCase> {};

TEST_P(TextNumbers, ReadInTheCommaLocale) {
    const auto number = NumberFromText(GetParam().text, CommaLocale());
    // An assertion that stops the case: if the two sides disagree on whether the text reads,
    // comparing numbers has no meaning.
    ASSERT_EQ(number.has_value(), GetParam().reads) << GetParam().text;
    if (number) {
        EXPECT_EQ(*number, GetParam().number) << GetParam().text;
    }
}

// The accepted rows allow white space around the number, single separators between digits and a
// missing digit group on one side of the comma, but not on both. With a blank as group separator,
// the no-break space and the narrow no-break space count as one too. Two blanks in a row, a blank
// after the sign and a value beyond the range of double are refused. The literals are split before
// "234" because a hex escape would otherwise swallow the digits that follow it.
INSTANTIATE_TEST_SUITE_P(
    Table, TextNumbers,
    testing::Values(TextNumberCase{"12,5", true, 12.5},
                    TextNumberCase{"  -1 234,5 ", true, -1234.5},
                    TextNumberCase{"1\xC2\xA0"
                                   "234",
                                   true, 1234},
                    TextNumberCase{"1\xE2\x80\xAF"
                                   "234",
                                   true, 1234},
                    TextNumberCase{"+7", true, 7}, TextNumberCase{",5", true, 0.5},
                    TextNumberCase{"12,", true, 12}, TextNumberCase{"1E3", true, 1000},
                    TextNumberCase{"1,5e-2", true, 0.015}, TextNumberCase{"\t42\n", true, 42},
                    TextNumberCase{"0,1", true, 0.1}, TextNumberCase{"abc", false, 0},
                    TextNumberCase{"", false, 0}, TextNumberCase{"   ", false, 0},
                    TextNumberCase{"1,2,3", false, 0}, TextNumberCase{"12.5", false, 0},
                    TextNumberCase{"1e", false, 0}, TextNumberCase{"- 5", false, 0},
                    TextNumberCase{"5-", false, 0}, TextNumberCase{",", false, 0},
                    TextNumberCase{"1 ", true, 1}, TextNumberCase{" 1", true, 1},
                    TextNumberCase{"1  2", false, 0}, TextNumberCase{"12abc", false, 0},
                    TextNumberCase{"1e999", false, 0}, TextNumberCase{"inf", false, 0}));

TEST(NumberFromText, DotLocaleReadsGroupedNumbers) {
    NumberLocale dot;
    // The comma is a group separator here, so the same character that marks decimals in the table
    // above is skipped: 1,234.5 reads as 1234.5. Behind the last digit it makes the text
    // unreadable.
    EXPECT_EQ(NumberFromText("1,234.5", dot), 1234.5);
    EXPECT_EQ(NumberFromText("12.5", dot), 12.5);
    EXPECT_FALSE(NumberFromText("12,5,", dot).has_value());
}

// ---- CellText ---------------------------------------------------------------------------------

struct CellTextCase {
    Value value;
    const char* text;
};

class CellTexts : public testing::TestWithParam<CellTextCase> {};

TEST_P(CellTexts, InTheCommaLocale) {
    EXPECT_EQ(CellText(GetParam().value, CommaContext()), GetParam().text);
}

// Currency counts ten-thousandths, so 125000 is 12,5, and its text keeps all digits instead of
// stopping at 15. Dates count days from 30.12.1899, with the fraction as time of day even below
// zero: -1.25 is one day back, at 6:00. A whole number prints only the date, a fraction alone only
// the time. Time is rounded to seconds with a carry, so 37330.999999999 becomes midnight of the
// next day and loses its time part.
INSTANTIATE_TEST_SUITE_P(
    Table, CellTexts,
    testing::Values(
        CellTextCase{Value::Empty(), ""}, CellTextCase{Value::Null(), ""},
        CellTextCase{Value::Text("abc"), "abc"}, CellTextCase{Value::Text("a\xC3\xA9"), "a?"},
        CellTextCase{Value::Integer(-42), "-42"},
        CellTextCase{Value::Integer(INT64_MIN), "-9223372036854775808"},
        CellTextCase{Value::Double(1234.5), "1234,5"}, CellTextCase{Value::Double(1e16), "1E16"},
        CellTextCase{Value::Currency(125000), "12,5"}, CellTextCase{Value::Currency(-5), "-0,0005"},
        CellTextCase{Value::Currency(30000), "3"},
        CellTextCase{Value::Currency(INT64_MIN), "-922337203685477,5808"},
        CellTextCase{Value::Logical(true), "-1"}, CellTextCase{Value::Logical(false), "0"},
        CellTextCase{Value::Date(37330), "15.03.2002"},
        CellTextCase{Value::Date(37330.75), "15.03.2002 18:00:00"},
        CellTextCase{Value::Date(0.5), "12:00:00"}, CellTextCase{Value::Date(0), "30.12.1899"},
        CellTextCase{Value::Date(-1.25), "29.12.1899 6:00:00"},
        CellTextCase{Value::Date(1), "31.12.1899"}, CellTextCase{Value::Date(60), "28.02.1900"},
        CellTextCase{Value::Date(2958465), "31.12.9999"},
        CellTextCase{Value::Date(-657434), "01.01.0100"},
        CellTextCase{Value::Date(37330.999999999), "16.03.2002"}));

TEST(CellText, RefusesValuesWithoutTextForm) {
    // The dates lie just outside the years 100 to 9999. 2958465.9999999 belongs here because its
    // time rounds up to midnight, which falls on the first day past the range.
    for (const Value& v :
         {Value::Error(2042), Value::Other(), Value::Date(2958466), Value::Date(-657435),
          Value::Date(2958465.9999999), Value::Double(NAN), Value::Double(INFINITY)}) {
        // CellText throws for these, whereas FormatTableCell prints an error value, a NaN or a
        // date out of range as a blank cell.
        EXPECT_THROW(CellText(v, CommaContext()), std::runtime_error);
    }
}

TEST(CellText, DateAndTimePatterns) {
    NumberLocale us;
    us.shortDateFormat = "M/d/yy";
    us.timeFormat = "h:mm:ss AP";
    const TextContext context{us, nullptr};
    EXPECT_EQ(CellText(Value::Date(37330.75), context), "3/15/02 6:00:00 PM");
    EXPECT_EQ(CellText(Value::Date(37330.25), context), "3/15/02 6:00:00 AM");
    // 0.0001 of a day is 8.64 seconds, rounded to 9. Midnight is hour 12 in the AM form, and day 0
    // prints no date.
    EXPECT_EQ(CellText(Value::Date(0.0001), context), "12:00:09 AM");
    // Text in single quotes is copied as it is, and a doubled quote stands for one quote mark. The
    // d between the doubled quotes is therefore still the day, giving '15'.
    us.shortDateFormat = "yyyy-MM-dd 'г.' ''d''";
    const CodePageConverter converter({1251, 866});
    EXPECT_EQ(CellText(Value::Date(37330), TextContext{us, &converter}), "2002-03-15 \xE3. '15'");
}

TEST(CellText, ConvertsTextToTheAnsiPage) {
    const CodePageConverter converter({1251, 866});
    const TextContext context{CommaLocale(), &converter};
    // The é has no place in page 1251 and becomes "?", while the Cyrillic letters map to one byte
    // each.
    EXPECT_EQ(CellText(Value::Text("Жук é"), context), "\xC6\xF3\xEA ?");
}

// Every control code inside a text: CR, LF and TAB one space each, the others "?", before the
// width counts the text (a text of 5 in width 3 spills by 2).
TEST(CellText, ControlCodesInsideATextCannotReachThePrinter) {
    const CodePageConverter converter({1251, 866});
    const TextContext context{CommaLocale(), &converter};
    // Runs through 0 to 31 and then jumps to 127, the remaining control code of ASCII.
    for (int code = 0; code < 128; code = code == 31 ? 127 : code + 1) {
        SCOPED_TRACE(code);
        // The code is appended as a char, so code 0 stays inside the string instead of ending it.
        const std::string text = std::string("\xD0\x96") + static_cast<char>(code) + "b";
        const std::string expected =
            std::string("\xC6") + (code == 9 || code == 10 || code == 13 ? ' ' : '?') + "b";
        EXPECT_EQ(CellText(Value::Text(text), context), expected);
        int spill = 0;
        // Adding "cd" makes five ANSI characters from six UTF-8 bytes. A spill of 3 would mean
        // that the width was counted before the conversion.
        EXPECT_EQ(FormatTableCell(Value::Text(text + "cd"), 3, 0, spill, context), expected + "cd");
        EXPECT_EQ(spill, 2);
    }
    // CellText keeps the blanks made from CR, LF and TAB at the start of a text; the trimming seen
    // in the table cells is not its work.
    EXPECT_EQ(CellText(Value::Text("\r\n\t\x1B@\x7F"), CommaContext()), "   ?@?");
}

// ---- FormatTableCell ----------------------------------------------------------------------------

struct CellCase {
    Value value;
    // Counts printed characters. It sets the least length of a number or text, not a limit: longer
    // ones are printed in full.
    int width;
    // Values 0 to 7 are used as given, and the rows with others get two places. A number that
    // cannot be scaled within 64 bits prints as a blank cell: 1e12 at 7 places needs 1e19, above
    // the limit of about 9.22e18, while 1e11 needs 1e18 and prints.
    int places;
    int spillBefore;
    const char* result;
    // Number cells leave the count alone, even when they are wider than their column. A text
    // longer than its column sets it to its own excess, and a blank cell lowers it by the blanks
    // it leaves out.
    int spillAfter;
};

class TableCells : public testing::TestWithParam<CellCase> {};

TEST_P(TableCells, FormatInTheCommaLocale) {
    const CellCase& c = GetParam();
    // A copy, because the call changes the count through a reference and the parameter is const.
    int spill = c.spillBefore;
    EXPECT_EQ(FormatTableCell(c.value, c.width, c.places, spill, CommaContext()), c.result);
    EXPECT_EQ(spill, c.spillAfter);
}

// Doubles are rounded twice, each time with ties to even. 1.2349 first becomes 1235 thousandths,
// then 123.5 hundredths and so 1,24, where a single rounding would give 1,23. Very small values
// keep a fourth decimal in the first step: 0.00046 is 4.6 ten-thousandths and prints as 0,0005.
// Numbers are set to the right. Texts are trimmed and set to the left behind one blank, which is
// dropped when the text fills the column. Text that reads as a number in the locale is treated as
// one.
INSTANTIATE_TEST_SUITE_P(
    Examples, TableCells,
    testing::Values(
        CellCase{Value::Double(1234.5678), 10, 2, 0, "   1234,57", 0},
        CellCase{Value::Double(2.5), 3, 0, 0, "  2", 0},
        CellCase{Value::Double(3.5), 3, 0, 0, "  4", 0},
        CellCase{Value::Double(-2.5), 3, 0, 0, " -2", 0},
        CellCase{Value::Double(-1234.5), 8, 2, 0, " -1234,5", 0},
        CellCase{Value::Double(1.2349), 5, 2, 0, " 1,24", 0},
        CellCase{Value::Double(0.00046), 7, 5, 0, " 0,0005", 0},
        CellCase{Value::Double(1234.56789), 9, 7, 0, " 1234,568", 0},
        CellCase{Value::Double(1.5), 4, 2, 0, " 1,5", 0},
        CellCase{Value::Double(2.0), 4, 2, 0, "   2", 0},
        CellCase{Value::Double(0), 3, 0, 0, "  0", 0},
        CellCase{Value::Double(0), 3, 6, 0, "  0", 0},
        CellCase{Value::Double(0), 3, 7, 0, "  0", 0},
        CellCase{Value::Double(-0.0), 3, 2, 0, "  0", 0},
        CellCase{Value::Double(0.00004), 3, 7, 0, "  0", 0},  // pre-rounds to 0
        CellCase{Value::Double(0.004), 3, 2, 0, "  0", 0},    // rounds to 0 at 2 places
        CellCase{Value::Double(-0.004), 3, 2, 0, "  0", 0},
        CellCase{Value::Double(1e15), 6, 2, 0, "  1E15", 0},
        CellCase{Value::Double(1234567890123456), 20, 2, 0, " 1,23456789012346E15", 0},
        CellCase{Value::Double(1e16), 6, 2, 0, " 1E16 ", 0},  // not numeric: a text cell
        CellCase{Value::Integer(123456), 4, 2, 3, "123456", 3},
        CellCase{Value::Logical(true), 3, 2, 0, " -1", 0},
        CellCase{Value::Logical(false), 3, 2, 0, "  0", 0},
        CellCase{Value::Date(37330), 6, 2, 0, " 37330", 0},
        CellCase{Value::Date(37330.5), 8, 2, 0, " 37330,5", 0},
        CellCase{Value::Text("12,5"), 6, 2, 0, "  12,5", 0},
        CellCase{Value::Text(" 1 234,567 "), 8, 2, 0, " 1234,57", 0},
        CellCase{Value::Text("12.5"), 6, 2, 0, " 12.5 ", 0},
        CellCase{Value::Text("abc"), 6, 2, 0, " abc  ", 0},
        CellCase{Value::Text("abcdef"), 6, 2, 0, "abcdef", 0},
        CellCase{Value::Text("abcdefgh"), 6, 2, 0, "abcdefgh", 2},
        CellCase{Value::Text("abcdefgh"), 6, 2, 5, "abcdefgh", 2},  // replaces pending spill
        CellCase{Value::Text("abcdef"), 6, 2, 5, "abcdef", 5},
        CellCase{Value::Text("abc"), 6, 2, 5, " abc  ", 5},
        CellCase{Value::Text("\t abc \r\n"), 6, 2, 0, " abc  ", 0},
        CellCase{Value::Text("     "), 5, 2, 3, "     ", 3},
        CellCase{Value::Text(""), 5, 2, 3, "  ", 0},  // an empty text is an empty cell
        CellCase{Value::Empty(), 5, 2, 0, "     ", 0}, CellCase{Value::Empty(), 5, 2, 2, "   ", 0},
        CellCase{Value::Null(), 5, 2, 8, "", 3}, CellCase{Value::Error(2042), 4, 2, 0, "    ", 0},
        CellCase{Value::Error(2042), 4, 2, 3, " ", 0}, CellCase{Value::Other(), 4, 2, 9, "", 5}));

INSTANTIATE_TEST_SUITE_P(
    Places, TableCells,
    testing::Values(CellCase{Value::Double(1.256), 4, -1, 0, "1,26", 0},
                    CellCase{Value::Double(1.256), 4, 8, 0, "1,26", 0},
                    CellCase{Value::Double(1.256), 4, -5, 0, "1,26", 0},
                    CellCase{Value::Double(1.256), 4, 1, 0, " 1,3", 0},
                    CellCase{Value::Double(0.125), 4, 2, 0, "0,12", 0},  // ties to even
                    CellCase{Value::Double(0.135), 4, 2, 0, "0,14", 0},
                    CellCase{Value::Double(1234.5), 4, 0, 0, "1234", 0},
                    CellCase{Value::Double(0.0000004), 1, 7, 0, "0", 0},
                    CellCase{Value::Double(0.00005), 4, 7, 0, "   0", 0},  // 0.5 ties to 0
                    CellCase{Value::Double(0.00015), 6, 7, 0, "0,0001", 0},
                    // 2.5000000000000000520 held as a double is 2.5, which ties to 2
                    CellCase{Value::Double(0.00025), 6, 4, 0, "0,0002", 0},
                    CellCase{Value::Double(0.0005), 6, 7, 0, "0,0005", 0},
                    CellCase{Value::Double(-1e-5), 1, 7, 0, "0", 0}));

// Without a width there is nothing to pad, so a number comes back bare and a text spills by its
// whole length. A blank cell has no blanks to give back and keeps the count, and a negative width
// acts like zero.
INSTANTIATE_TEST_SUITE_P(WidthZero, TableCells,
                         testing::Values(CellCase{Value::Double(12), 0, 2, 0, "12", 0},
                                         CellCase{Value::Double(12), 0, 2, 4, "12", 4},
                                         CellCase{Value::Text("abc"), 0, 2, 0, "abc", 3},
                                         CellCase{Value::Text("abc"), 0, 2, 7, "abc", 3},
                                         CellCase{Value::Text("  "), 0, 2, 7, "", 7},
                                         CellCase{Value::Empty(), 0, 2, 0, "", 0},
                                         CellCase{Value::Empty(), 0, 2, 5, "", 5},
                                         CellCase{Value::Empty(), -3, 2, 5, "", 5}));

// Both sides of the 64-bit limits of the pre-rounding and of the rounding to places.
INSTANTIATE_TEST_SUITE_P(
    Limits, TableCells,
    testing::Values(
        // Below 2^63 / 1000 the value is numeric; from it on it is a text cell.
        CellCase{Value::Double(9223372036854774.0), 21, 0, 0, "  9,22337203685477E15", 0},
        CellCase{Value::Double(9223372036854776.0), 21, 0, 0, " 9,22337203685478E15 ", 0},
        CellCase{Value::Double(9223372036854776.0), 10, 0, 0, "9,22337203685478E15", 9},
        // Numeric, but too large for 7 places: blank, giving back pending spill.
        CellCase{Value::Double(9223372036854774.0), 4, 7, 3, " ", 0},
        CellCase{Value::Double(1e12), 4, 7, 1, "   ", 0},
        CellCase{Value::Double(1e11), 4, 7, 0, "100000000000", 0},
        CellCase{Value::Double(922337203685.4775), 4, 7, 2, "  ", 0},
        // Above -2^63 / 10000 numeric, at or below it a text cell.
        CellCase{Value::Double(-922337203685477.5), 20, 2, 0, "    -922337203685478", 0},
        CellCase{Value::Double(-922337203685477.625), 20, 2, 0, " -922337203685478   ", 0},
        CellCase{Value::Integer(9223372036854775), 20, 0, 0, " 9,22337203685477E15", 0},
        CellCase{Value::Integer(9223372036854776), 20, 0, 0, " 9223372036854776   ", 0},
        CellCase{Value::Integer(-922337203685477), 20, 0, 0, "    -922337203685477", 0},
        CellCase{Value::Integer(-922337203685478), 20, 0, 0, " -922337203685478   ", 0},
        CellCase{Value::Integer(INT64_MAX), 4, 0, 0, "9223372036854775807", 15},
        // Currency: the product stays a 64-bit count of ten-thousandths.
        CellCase{Value::Currency(9223372036854775), 16, 2, 0, " 922337203685,48", 0},
        CellCase{Value::Currency(9223372036854776), 16, 2, 0, "922337203685,4776", 1},
        CellCase{Value::Currency(-922337203685477), 16, 2, 0, " -92233720368,55", 0},
        CellCase{Value::Currency(-922337203685478), 18, 2, 0, " -92233720368,5478", 0},
        CellCase{Value::Currency(125000), 6, 2, 0, "  12,5", 0},
        CellCase{Value::Currency(9), 7, 5, 0, " 0,0009", 0},
        CellCase{Value::Currency(-25000), 3, 0, 0, " -2", 0},
        CellCase{Value::Currency(INT64_MIN), 1, 2, 0, "-922337203685477,5808", 20},
        // Dates are numeric through a wide range, but print only when they have a text form.
        CellCase{Value::Date(1e7), 4, 2, 2, "  ", 0},
        CellCase{Value::Double(NAN), 4, 2, 2, "  ", 0},
        CellCase{Value::Double(-INFINITY), 4, 2, 0, "    ", 0}));

// The spill sequences of a row: each step starts from the count the previous one left.
TEST(TableCells, SpillSequences) {
    struct Step {
        Value value;
        int width;
        const char* result;
        int spillAfter;
    };
    // In the second row, 12 characters in width 4 leave 8. The empty cell of width 5 prints
    // nothing and leaves 3, the number passes that on, and the last cell prints 4 - 3 = 1 blank.
    // The third row shows that a new spill replaces the old one: "longer" turns 5 into 3, not 8.
    const std::vector<std::vector<Step>> rows = {
        {{Value::Text("abcdefgh"), 6, "abcdefgh", 2}, {Value::Empty(), 5, "   ", 0}},
        {{Value::Text("abcdefghijkl"), 4, "abcdefghijkl", 8},
         {Value::Empty(), 5, "", 3},
         {Value::Double(12), 6, "    12", 3},
         {Value::Empty(), 4, " ", 0}},
        {{Value::Text("abcdefghij"), 2, "abcdefghij", 8},
         {Value::Text("xy"), 2, "xy", 8},
         {Value::Text("     "), 3, "   ", 8},
         {Value::Error(7), 3, "", 5},
         {Value::Text("longer"), 3, "longer", 3},
         {Value::Null(), 10, "       ", 0},
         {Value::Empty(), 2, "  ", 0}},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        // Reset for each row, since a spill is not carried from one sequence to the next.
        int spill = 0;
        for (size_t s = 0; s < rows[r].size(); ++s) {
            const Step& step = rows[r][s];
            EXPECT_EQ(FormatTableCell(step.value, step.width, 2, spill, CommaContext()),
                      step.result)
                << "row " << r << " step " << s;
            EXPECT_EQ(spill, step.spillAfter) << "row " << r << " step " << s;
        }
    }
}

// Number cells take a short way to their text; it must agree with NumberText of the quotient.
TEST(TableCells, NumberCellsAgreeWithNumberText) {
    // A fixed seed gives the same numbers in every run, so a failure can be repeated.
    std::mt19937_64 random(20240607);
    for (int k = 0; k < 20000; ++k) {
        // Draws the length first, so that short numbers come up as often as long ones. With at
        // most 11 digits, neither the 15 digits of NumberText nor the 64-bit scaling gets in the
        // way.
        const int digits = 1 + static_cast<int>(random() % 11);
        std::int64_t n = static_cast<std::int64_t>(
            random() % static_cast<std::uint64_t>(std::pow(10.0, digits)));
        if (random() % 2) {
            n = -n;
        }
        // At least three places, because the value counts thousandths and fewer would round digits
        // away that the expected text still has.
        const int places = 3 + static_cast<int>(random() % 5);
        const double v = static_cast<double>(n) / 1000.0;
        int spill = 0;
        // Width 0 returns the number without padding, ready to compare with the bare text.
        const std::string cell =
            FormatTableCell(Value::Double(v), 0, places, spill, CommaContext());
        const std::string expected =
            n == 0 ? "0" : NumberText(static_cast<long double>(n) / 1000.0L, CommaLocale());
        ASSERT_EQ(cell, expected) << n << " places " << places;
    }
}

TEST(TableCells, TextCellsCountAnsiCharacters) {
    const CodePageConverter converter({1251, 866});
    const TextContext context{CommaLocale(), &converter};
    // Shared by all three calls: the first text fits and leaves 0, the second sets 4, and the
    // number cell must pass the 4 on.
    int spill = 0;
    EXPECT_EQ(FormatTableCell(Value::Text("Жук"), 5, 2, spill, context), " \xC6\xF3\xEA ");
    // Nine letters in width 5 spill by 4; counted as their 18 UTF-8 bytes they would spill by 13.
    EXPECT_EQ(FormatTableCell(Value::Text("Жуковский"), 5, 2, spill, context),
              "\xC6\xF3\xEA\xEE\xE2\xF1\xEA\xE8\xE9");
    EXPECT_EQ(spill, 4);
    EXPECT_EQ(FormatTableCell(Value::Text("12,5"), 6, 1, spill, context), "  12,5");
    EXPECT_EQ(spill, 4);
}

}  // namespace
}  // namespace rivarad
