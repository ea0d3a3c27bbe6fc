#pragma once

#include <cstdint>
#include <string>

namespace rivarad {

// The kinds of value a spreadsheet cell hands out.
enum class ValueKind { Empty, Null, Integer, Double, Currency, Date, Logical, Text, Error, Other };

// One cell's value. Texts are Unicode (UTF-8); conversion to the ANSI code page happens where the
// report takes a value's text form.
struct Value {
    ValueKind kind = ValueKind::Empty;
    std::int64_t integer = 0;  // Integer; Currency as ten-thousandths; Error as its code
    double number = 0.0;       // Double; Date as the automation day number (days since 1899-12-30)
    bool logical = false;      // Logical
    std::string text;          // Text, UTF-8

    static Value Empty() { return {}; }
    static Value Null() { return {ValueKind::Null}; }
    static Value Integer(std::int64_t v) { return {ValueKind::Integer, v}; }
    static Value Double(double v) { return {ValueKind::Double, 0, v}; }
    static Value Currency(std::int64_t tenThousandths) {
        return {ValueKind::Currency, tenThousandths};
    }
    static Value Date(double daySerial) { return {ValueKind::Date, 0, daySerial}; }
    static Value Logical(bool v) { return {ValueKind::Logical, 0, 0.0, v}; }
    static Value Text(std::string utf8) {
        return {ValueKind::Text, 0, 0.0, false, std::move(utf8)};
    }
    static Value Error(std::int64_t code) { return {ValueKind::Error, code}; }
    static Value Other() { return {ValueKind::Other}; }

    bool operator==(const Value&) const = default;
};

}  // namespace rivarad
