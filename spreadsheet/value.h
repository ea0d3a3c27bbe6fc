#pragma once

#include <cstdint>
#include <string>
#include <utility>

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
    static Value Null() { return Of(ValueKind::Null); }
    static Value Integer(std::int64_t v) { return Of(ValueKind::Integer, v); }
    static Value Double(double v) { return Of(ValueKind::Double, 0, v); }
    static Value Currency(std::int64_t tenThousandths) {
        return Of(ValueKind::Currency, tenThousandths);
    }
    static Value Date(double daySerial) { return Of(ValueKind::Date, 0, daySerial); }
    static Value Logical(bool v) {
        Value value = Of(ValueKind::Logical);
        value.logical = v;
        return value;
    }
    static Value Text(std::string utf8) {
        Value value = Of(ValueKind::Text);
        value.text = std::move(utf8);
        return value;
    }
    static Value Error(std::int64_t code) { return Of(ValueKind::Error, code); }
    static Value Other() { return Of(ValueKind::Other); }

    bool operator==(const Value&) const = default;

  private:
    static Value Of(ValueKind kind, std::int64_t integer = 0, double number = 0.0) {
        Value value;
        value.kind = kind;
        value.integer = integer;
        value.number = number;
        return value;
    }
};

}  // namespace rivarad
