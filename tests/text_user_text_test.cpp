#include "user_text.h"

#include <gtest/gtest.h>

#include <string>

namespace rivarad {
namespace {

TEST(FormatText, ReplacesEachMarkerByItsArgumentOnly) {
    const struct {
        const char* text;
        std::initializer_list<std::string> args;
        const char* expected;
    } cases[] = {
        {"Cannot open %1: %2", {"a.xls", "no file"}, "Cannot open a.xls: no file"},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"%1 and %1 again", {"x"}, "x and x again"},
        // An argument is never read for markers.
        {"%1 %2", {"%2", "b"}, "%2 b"},
        {"%1", {"100%"}, "100%"},
        // A marker without its argument stays, and so does one of a gap.
        {"%1 %3", {"a", "b"}, "a %3"},
        {"%2 only", {"a", "b"}, "b only"},
        {"%3 and %1", {"a", "b", "c"}, "c and a"},
        {"no marker", {"a"}, "no marker"},
        {"%1 %2", {}, "%1 %2"},
        {"100% sure %", {"a"}, "100% sure %"},
        {"%9 %1", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "9 1"},
        // Bytes that are no UTF-8 (a file name of another code page) come through as they are.
        {"Cannot open %1", {"\xC7\xE0\xEA\xE0\xE7.xls"}, "Cannot open \xC7\xE0\xEA\xE0\xE7.xls"},
        {"\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB %1", {"\xFF"}, "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB \xFF"},
        {"", {"a"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatText(c.text, c.args), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace rivarad
