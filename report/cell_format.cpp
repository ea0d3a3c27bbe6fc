#include "cell_format.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace rivarad {

// The products and quotients of the rounding are formed in the x87 80-bit format.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format");

namespace {

constexpr long double kTwo63 = 9223372036854775808.0L;

constexpr std::array<long double, 8> kPow10 = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L};

// ---- Number text ------------------------------------------------------------------------------

// Up to 15 significant digits without trailing zeros; the magnitude is d1.d2d3... * 10^exponent.
struct Digits {
    char digits[16];
    int count = 0;
    int exponent = 0;
};

// Rounds a positive finite magnitude to 15 significant digits, a 5 or more in the 16th digit
// rounding up. printf is exact in the current rounding mode, so printing 16 digits towards zero
// yields the true 16th digit without any earlier rounding.
Digits RoundTo15(long double magnitude) {
    char buffer[64];
    const int mode = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    std::snprintf(buffer, sizeof buffer, "%.15Le", magnitude);
    std::fesetround(mode);
    // buffer: d.ddddddddddddddde[+-]x...
    Digits d;
    char sixteen[16];
    sixteen[0] = buffer[0];
    for (int k = 1; k < 16; ++k) {
        sixteen[k] = buffer[k + 1];
    }
    d.exponent = std::atoi(buffer + 18);
    for (int k = 0; k < 15; ++k) {
        d.digits[k] = sixteen[k];
    }
    d.count = 15;
    if (sixteen[15] >= '5') {
        int k = 14;
        while (k >= 0 && d.digits[k] == '9') {
            d.digits[k--] = '0';
        }
        if (k < 0) {
            d.digits[0] = '1';
            ++d.exponent;
        } else {
            ++d.digits[k];
        }
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0') {
        --d.count;
    }
    return d;
}

// A number's text, built in place: no form is longer than 24 characters.
struct NumberChars {
    char chars[32];
    int length = 0;
    void Add(char c) { chars[length++] = c; }
    void Add(const char* from, int count) {
        for (int k = 0; k < count; ++k) {
            chars[length++] = from[k];
        }
    }
    void Zeros(int count) {
        for (int k = 0; k < count; ++k) {
            chars[length++] = '0';
        }
    }
};

// The fixed form for exponents -4 to 14, else the scientific form.
NumberChars DigitsText(bool negative, const Digits& d, char separator) {
    NumberChars out;
    if (negative) {
        out.Add('-');
    }
    const int x = d.exponent;
    if (x >= -4 && x <= 14) {
        if (x < 0) {
            out.Add('0');
            out.Add(separator);
            out.Zeros(-x - 1);
            out.Add(d.digits, d.count);
        } else if (d.count <= x + 1) {
            out.Add(d.digits, d.count);
            out.Zeros(x + 1 - d.count);
        } else {
            out.Add(d.digits, x + 1);
            out.Add(separator);
            out.Add(d.digits + x + 1, d.count - x - 1);
        }
        return out;
    }
    out.Add(d.digits[0]);
    if (d.count > 1) {
        out.Add(separator);
        out.Add(d.digits + 1, d.count - 1);
    }
    out.Add('E');
    if (x < 0) {
        out.Add('-');
    }
    out.length = static_cast<int>(
        std::to_chars(out.chars + out.length, out.chars + sizeof out.chars, x < 0 ? -x : x).ptr -
        out.chars);
    return out;
}

NumberChars GeneralNumberText(long double number, char separator) {
    return DigitsText(number < 0, RoundTo15(std::fabs(number)), separator);
}

// NumberText of y / 10^places. Below 10^15 the quotient's 15 digits are those of y itself (the
// extended quotient is off by far less than half a unit of the 15th digit), which spares the
// table's number cells the general conversion.
NumberChars ScaledNumberText(std::int64_t y, int places, char separator) {
    if (y == 0) {
        NumberChars zero;
        zero.Add('0');
        return zero;
    }
    const std::uint64_t magnitude =
        y < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(y) : static_cast<std::uint64_t>(y);
    if (magnitude >= 1000000000000000ULL) {
        return GeneralNumberText(static_cast<long double>(y) / kPow10[places], separator);
    }
    Digits d;
    const auto end = std::to_chars(d.digits, d.digits + sizeof d.digits, magnitude).ptr;
    const int length = static_cast<int>(end - d.digits);
    d.count = length;
    while (d.count > 1 && d.digits[d.count - 1] == '0') {
        --d.count;
    }
    d.exponent = length - 1 - places;
    return DigitsText(y < 0, d, separator);
}

// ---- Pre-rounding -------------------------------------------------------------------------------

// The product held as a double, rounded to nearest with ties to even into a signed 64-bit
// integer. Both limits are excluded: a product of exactly -2^63 counts as an overflow too.
std::optional<std::int64_t> RoundHeldAsDouble(long double product) {
    const double held = static_cast<double>(product);
    if (!(held < 9223372036854775808.0 && held > -9223372036854775808.0)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::rint(held));
}

std::optional<double> PreRoundNumber(long double v) {
    const long double scale = v < 0.001L ? 10000.0L : 1000.0L;
    const auto r = RoundHeldAsDouble(v * scale);
    if (!r) {
        return std::nullopt;
    }
    return static_cast<double>(static_cast<long double>(*r) / scale);
}

// PreRoundNumber of a double, mostly without the extended format: from 0.001 on the scale is
// 1000, whose product with a double is exact in the extended format (53 + 10 bits), so the
// double product is the same number; and below 9e12 the rounded product is an integer under
// 2^53, whose quotient by 1000 rounds to the same double in double as in extended precision
// (no such quotient lies within half an extended unit of a midpoint between two doubles). The
// rest takes the extended path.
std::optional<double> PreRoundDouble(double v) {
    const long double extended = v;
    if (extended >= 0.001L && v < 9e12) {
        return std::rint(v * 1000.0) / 1000.0;
    }
    return PreRoundNumber(extended);
}

// A currency amount's product with the scale stays a currency amount (ten-thousandths in 64
// bits) and so overflows long before a double would.
std::optional<double> PreRoundCurrency(std::int64_t tenThousandths) {
    const std::int64_t scale = tenThousandths < 10 ? 10000 : 1000;
    std::int64_t product = 0;
    if (__builtin_mul_overflow(tenThousandths, scale, &product)) {
        return std::nullopt;
    }
    const auto r = RoundHeldAsDouble(static_cast<long double>(product) / 10000.0L);
    if (!r) {
        return std::nullopt;
    }
    return static_cast<double>(static_cast<long double>(*r) / static_cast<long double>(scale));
}

// ---- Dates --------------------------------------------------------------------------------------

struct DateTime {
    long long day = 0;  // automation day number of the calendar day
    int year = 0, month = 0, dayOfMonth = 0;
    int weekday = 1;  // 1 Monday to 7 Sunday
    int hour = 0, minute = 0, second = 0;
    bool hasTime = false;
};

// An automation date: the integer part counts days from 1899-12-30 (negative before it), the
// fraction's magnitude is the time of day, rounded to the second. Years 100 to 9999 only.
std::optional<DateTime> DateFromSerial(double serial) {
    if (!std::isfinite(serial)) {
        return std::nullopt;
    }
    const double whole = std::trunc(serial);
    if (whole < -657434.0 || whole > 2958465.0) {
        return std::nullopt;
    }
    DateTime dt;
    dt.day = static_cast<long long>(whole);
    long long seconds = std::llround(std::fabs(serial - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++dt.day;
    }
    if (dt.day > 2958465) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const sys_days calendarDay = sys_days{year{1899} / December / 30} + days{dt.day};
    const year_month_day date{calendarDay};
    dt.weekday = static_cast<int>(weekday{calendarDay}.iso_encoding());
    dt.year = static_cast<int>(date.year());
    dt.month = static_cast<int>(static_cast<unsigned>(date.month()));
    dt.dayOfMonth = static_cast<int>(static_cast<unsigned>(date.day()));
    dt.hasTime = seconds != 0;
    dt.hour = static_cast<int>(seconds / 3600);
    dt.minute = static_cast<int>(seconds / 60 % 60);
    dt.second = static_cast<int>(seconds % 60);
    return dt;
}

void AppendNumber(std::string& out, int n, int minDigits) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < minDigits) {
        out.append(static_cast<size_t>(minDigits) - digits.size(), '0');
    }
    out += digits;
}

// The letters of a pattern as the locale's date formats use them: d and M up to four times
// (a number, a padded number, a short name, a long name), h, H, m and s up to twice; a longer
// run is read as the longest letter group and the rest.
size_t LetterRun(char c, size_t run) {
    switch (c) {
        case 'd':
        case 'M':
            return std::min<size_t>(run, 4);
        case 'h':
        case 'H':
        case 'm':
        case 's':
            return std::min<size_t>(run, 2);
        default:
            return run;
    }
}

// Qt-style date and time patterns: runs of d, M, y, h, H, m, s, the AM/PM marker (AP, ap, A, a)
// and 'quoted' literals; every other character stands for itself. Names are the locale's.
std::string FormatDateTime(const DateTime& dt, std::string_view pattern,
                           const NumberLocale& locale) {
    const bool twelveHour = pattern.find_first_of("Aa") != std::string_view::npos;
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            const size_t close = pattern.find('\'', i + 1);
            if (close == i + 1) {
                out += '\'';
            } else {
                out +=
                    pattern.substr(i + 1, close == std::string_view::npos ? close : close - i - 1);
            }
            i = close == std::string_view::npos ? pattern.size() : close + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        run = LetterRun(c, run);
        const int pad = run >= 2 ? 2 : 1;
        switch (c) {
            case 'd':
                if (run >= 3) {
                    const auto& names = run == 3 ? locale.shortDayNames : locale.longDayNames;
                    out += names[static_cast<size_t>(dt.weekday - 1)];
                } else {
                    AppendNumber(out, dt.dayOfMonth, pad);
                }
                break;
            case 'M':
                if (run >= 3) {
                    const auto& names = run == 3 ? locale.shortMonthNames : locale.longMonthNames;
                    out += names[static_cast<size_t>(dt.month - 1)];
                } else {
                    AppendNumber(out, dt.month, pad);
                }
                break;
            case 'y':
                run <= 2 ? AppendNumber(out, dt.year % 100, 2) : AppendNumber(out, dt.year, 4);
                break;
            case 'h':
            case 'H': {
                const int hour = c == 'h' && twelveHour ? (dt.hour + 11) % 12 + 1 : dt.hour;
                AppendNumber(out, hour, pad);
                break;
            }
            case 'm':
                AppendNumber(out, dt.minute, pad);
                break;
            case 's':
                AppendNumber(out, dt.second, pad);
                break;
            case 'A':
            case 'a': {
                const bool upper = c == 'A';
                out += dt.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
                run = 1;
                if (i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p')) {
                    run = 2;
                }
                break;
            }
            default:
                out.append(run, c);
        }
        i += run;
    }
    return out;
}

std::string DateText(double serial, const NumberLocale& locale) {
    const auto dt = DateFromSerial(serial);
    if (!dt) {
        throw std::runtime_error("Invalid date");
    }
    if (dt->day == 0 && dt->hasTime) {
        return FormatDateTime(*dt, locale.timeFormat, locale);
    }
    std::string text = FormatDateTime(*dt, locale.shortDateFormat, locale);
    if (dt->hasTime) {
        text += ' ';
        text += FormatDateTime(*dt, locale.timeFormat, locale);
    }
    return text;
}

// ---- Other text forms ---------------------------------------------------------------------------

std::string CurrencyText(std::int64_t tenThousandths, char separator) {
    const bool negative = tenThousandths < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - std::uint64_t(tenThousandths) : std::uint64_t(tenThousandths);
    std::string out = negative ? "-" : "";
    out += std::to_string(magnitude / 10000);
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    if (fraction != 0) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04u", fraction);
        int length = 4;
        while (digits[length - 1] == '0') {
            --length;
        }
        out += separator;
        out.append(digits, static_cast<size_t>(length));
    }
    return out;
}

// Without a converter only ASCII survives; each other character is one "?".
std::string AsciiOnly(std::string_view utf8, MissingCount* missing) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if ((byte & 0xC0) != 0x80) {
            out += '?';
            if (missing != nullptr) {
                ++*missing;
            }
        }
    }
    return out;
}

// No cell may move the paper or send the printer a command: inside a text, CR, LF and TAB
// become one space each and every other control code (below 32, and 127) becomes "?". The code
// pages keep the codes below 128 as they are, so this works on the converted bytes.
void ReplaceControlCodes(std::string& text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n' || byte == '\t') {
            c = ' ';
        } else if (byte < 32 || byte == 127) {
            c = '?';
        }
    }
}

// AnsiText into text, whose capacity is reused.
void AnsiTextInto(std::string_view utf8, const TextContext& context, std::string& text) {
    if (context.codePages != nullptr) {
        context.codePages->ToAnsi(utf8, text, context.missing);
    } else {
        text = AsciiOnly(utf8, context.missing);
    }
    ReplaceControlCodes(text);
}

std::string AnsiText(std::string_view utf8, const TextContext& context) {
    std::string text;
    AnsiTextInto(utf8, context, text);
    return text;
}

// ---- Reading numbers from text ------------------------------------------------------------------

// Length of a blank at s[i], 0 when there is none: ASCII white space and the no-break space.
size_t BlankAt(std::string_view s, size_t i) {
    const char c = s[i];
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        return 1;
    }
    return s.substr(i, 2) == "\xC2\xA0" ? 2 : 0;
}

// Length of a group separator at s[i], 0 when there is none. A blank separator also matches
// the no-break and the narrow no-break space.
size_t GroupSeparatorAt(std::string_view s, size_t i, char separator) {
    if (s[i] == separator) {
        return 1;
    }
    if (separator == ' ') {
        if (s.substr(i, 2) == "\xC2\xA0") {
            return 2;
        }
        if (s.substr(i, 3) == "\xE2\x80\xAF") {
            return 3;
        }
    }
    return 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<double> NumberFromText(std::string_view s, const NumberLocale& locale) {
    size_t i = 0;
    while (i < s.size() && BlankAt(s, i) != 0) {
        i += BlankAt(s, i);
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::string plain;  // the number in the notation std::from_chars reads
    int digitCount = 0;
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            plain += s[i++];
            ++digitCount;
            continue;
        }
        if (s[i] == locale.decimalSeparator || digitCount == 0) {
            break;
        }
        const size_t group = GroupSeparatorAt(s, i, locale.groupSeparator);
        if (group == 0 || i + group >= s.size() || !IsDigit(s[i + group])) {
            break;
        }
        i += group;
    }
    if (i < s.size() && s[i] == locale.decimalSeparator) {
        plain += '.';
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            plain += s[i++];
            ++digitCount;
        }
    }
    if (digitCount == 0) {
        return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            plain += s[i++];
        }
        if (i >= s.size() || !IsDigit(s[i])) {
            return std::nullopt;
        }
        while (i < s.size() && IsDigit(s[i])) {
            plain += s[i++];
        }
    }
    while (i < s.size() && BlankAt(s, i) != 0) {
        i += BlankAt(s, i);
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string NumberText(long double number, const NumberLocale& locale) {
    if (number == 0) {
        return "0";
    }
    if (!std::isfinite(number)) {
        return std::isnan(number) ? "NaN" : number < 0 ? "-INF" : "INF";
    }
    const NumberChars text = GeneralNumberText(number, locale.decimalSeparator);
    return std::string(text.chars, static_cast<size_t>(text.length));
}

std::string CellText(const Value& value, const TextContext& context) {
    switch (value.kind) {
        case ValueKind::Empty:
        case ValueKind::Null:
            return "";
        case ValueKind::Text:
            return AnsiText(value.text, context);
        case ValueKind::Integer:
            return std::to_string(value.integer);
        case ValueKind::Double:
            if (!std::isfinite(value.number)) {
                throw std::runtime_error("Invalid floating point operation");
            }
            return NumberText(value.number, context.locale);
        case ValueKind::Currency:
            return CurrencyText(value.integer, context.locale.decimalSeparator);
        case ValueKind::Date:
            return AnsiText(DateText(value.number, context.locale), context);
        case ValueKind::Logical:
            return value.logical ? "-1" : "0";
        case ValueKind::Error:
        case ValueKind::Other:
            break;
    }
    throw std::runtime_error("Type mismatch");
}

namespace {

// An empty or blank cell: the spaces that pending spill does not cover.
void AppendEmptyCell(std::string& line, int width, int& spillCount) {
    const int given = std::max(0, std::min(width, spillCount));
    spillCount -= given;
    line.append(static_cast<size_t>(width - given), ' ');
}

void AppendNumberCell(std::string& line, double x, int width, int places, int& spillCount,
                      char separator) {
    const int p = places >= 0 && places <= 7 ? places : 2;
    const long double product = static_cast<long double>(x) * kPow10[p];
    const long double y = std::rintl(product);  // ties to even in the default rounding mode
    if (!(y >= -kTwo63 && y < kTwo63)) {
        AppendEmptyCell(line, width, spillCount);
        return;
    }
    // x == 0 prints "0" whatever the places; so does any y of 0. y is integral already, so
    // llrintl converts it exactly (without switching the x87 rounding mode as a cast does).
    const NumberChars t = ScaledNumberText(x == 0 ? 0 : std::llrintl(y), p, separator);
    if (width > t.length) {
        line.append(static_cast<size_t>(width - t.length), ' ');
    }
    line.append(t.chars, static_cast<size_t>(t.length));
}

void AppendTextCell(std::string& line, std::string_view s, int width, int& spillCount) {
    size_t first = 0, last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= 32) {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32) {
        --last;
    }
    const std::string_view t = s.substr(first, last - first);
    const int n = static_cast<int>(t.size());
    if (n > width) {
        spillCount = n - width;
        line += t;
        return;
    }
    if (n == width) {
        line += t;
        return;
    }
    line += ' ';
    line += t;
    line.append(static_cast<size_t>(width - n - 1), ' ');
}

// The pre-rounded value of a value that can be taken as a number.
std::optional<double> PreRounded(const Value& value, const NumberLocale& locale) {
    switch (value.kind) {
        case ValueKind::Integer:
            return PreRoundNumber(static_cast<long double>(value.integer));
        case ValueKind::Double:
        case ValueKind::Date:
            return PreRoundDouble(value.number);
        case ValueKind::Currency:
            return PreRoundCurrency(value.integer);
        case ValueKind::Logical:
            return PreRoundNumber(value.logical ? -1.0L : 0.0L);
        case ValueKind::Text:
            if (const auto v = NumberFromText(value.text, locale)) {
                return PreRoundNumber(*v);
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

void AppendTableCell(std::string& line, const Value& value, int width, int places, int& spillCount,
                     const TextContext& context) {
    const int w = std::max(width, 0);
    // A failure leaves the line as it was before the cell, which then prints blank.
    const size_t before = line.size();
    try {
        const std::optional<double> x = PreRounded(value, context.locale);
        if (x) {
            // The text form of a number is never empty; only a date can lack one.
            if (value.kind == ValueKind::Date && !DateFromSerial(value.number)) {
                AppendEmptyCell(line, w, spillCount);
                return;
            }
            AppendNumberCell(line, *x, w, places, spillCount, context.locale.decimalSeparator);
            return;
        }
        if (value.kind == ValueKind::Error || value.kind == ValueKind::Other) {
            // No text form: blank, as CellText's failure would make it, without the cost of a
            // throw (which grows with every library the process has loaded).
            AppendEmptyCell(line, w, spillCount);
            return;
        }
        if (value.kind == ValueKind::Empty || value.kind == ValueKind::Null) {
            AppendEmptyCell(line, w, spillCount);
            return;
        }
        // A text's ANSI form in a buffer that serves every text cell of the thread.
        thread_local std::string text;
        if (value.kind == ValueKind::Text) {
            AnsiTextInto(value.text, context, text);
        } else {
            text = CellText(value, context);
        }
        if (text.empty()) {
            AppendEmptyCell(line, w, spillCount);
            return;
        }
        AppendTextCell(line, text, w, spillCount);
    } catch (const std::exception&) {
        line.resize(before);
        AppendEmptyCell(line, w, spillCount);
    }
}

std::string FormatTableCell(const Value& value, int width, int places, int& spillCount,
                            const TextContext& context) {
    std::string cell;
    AppendTableCell(cell, value, width, places, spillCount, context);
    return cell;
}

}  // namespace rivarad
