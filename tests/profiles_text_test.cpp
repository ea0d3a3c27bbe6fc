// The integer text of the range edits and the comma text of the working lists.
#include <gtest/gtest.h>

#include <stdexcept>

#include "profile.h"

namespace rivarad {
namespace {

// Checks StrToInt, CommaTextOf and ItemsOfCommaText against tables of texts and results. Each
// fixture class is empty and serves only to bind one table to one test body, so a new case is a
// new table row. Writing and reading have separate tables because the two are not exact inverses:
// the reader takes looser text than the writer gives. The plain tests at the end cover an embedded
// NUL, the round trip and a length.
struct IntCase {
    const char* text;
    std::int32_t value;
};

class StrToIntGood : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntGood, ReadsValue) {
    EXPECT_EQ(StrToInt(GetParam().text), GetParam().value);
}

// Hex digits count in either case, so $1F is 1 * 16 + 15 = 31. The lowest value is written as
// -2147483647 - 1 because 2147483648 by itself does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntGood,
    ::testing::Values(IntCase{"0", 0}, IntCase{"7", 7}, IntCase{"  7", 7}, IntCase{"+12", 12},
                      IntCase{"-12", -12}, IntCase{" -3", -3}, IntCase{"007", 7},
                      IntCase{"$1F", 31}, IntCase{"$1f", 31}, IntCase{"0x1F", 31},
                      IntCase{"0X1f", 31}, IntCase{"-$10", -16}, IntCase{"-0x10", -16},
                      IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", -2147483647 - 1},
                      IntCase{"$7FFFFFFF", 2147483647}));

class StrToIntBad : public ::testing::TestWithParam<const char*> {};

TEST_P(StrToIntBad, FailsWithItsText) {
    const std::string text = GetParam();
    try {
        StrToInt(text);
        // Reached only when nothing was thrown; an exception of another type passes the catch and
        // fails the test too.
        FAIL() << "accepted '" << text << "'";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), "'" + text + "' is not a valid integer value");
    }
}

// Leading spaces are accepted, but a trailing space or a leading tab is not. $80000000 is
// 2147483648, one past the maximum, and must fail instead of wrapping to a negative number.
INSTANTIATE_TEST_SUITE_P(Cases, StrToIntBad,
                         ::testing::Values("", " ", "abc", "7 ", "7a", "1.5", "\t7", "+", "-", "$",
                                           "0x", "$G", "0x1G", "2147483648", "-2147483649",
                                           "$80000000", "99999999999999999999", "- 7", "+-7",
                                           "1,000"));

struct CommaCase {
    std::vector<std::string> items;
    const char* text;
};

class CommaTextWrite : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextWrite, GivesText) {
    EXPECT_EQ(CommaTextOf(GetParam().items), GetParam().text);
}

// A lone empty item is quoted to keep it apart from the empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextWrite,
    ::testing::Values(CommaCase{{}, ""}, CommaCase{{""}, "\"\""}, CommaCase{{"20"}, "20"},
                      CommaCase{{"20", "15", "8"}, "20,15,8"}, CommaCase{{"20", ""}, "20,"},
                      CommaCase{{"", "20"}, ",20"}, CommaCase{{"20", "", "20"}, "20,,20"},
                      CommaCase{{"a b"}, "\"a b\""}, CommaCase{{"a,b"}, "\"a,b\""},
                      CommaCase{{"say \"hi\""}, "\"say \"\"hi\"\"\""},
                      CommaCase{{"tab\there"}, "\"tab\there\""},
                      CommaCase{{"\xD0\xB6"}, "\xD0\xB6"}, CommaCase{{"", ""}, ","}));

class CommaTextRead : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextRead, GivesItems) {
    EXPECT_EQ(ItemsOfCommaText(GetParam().text), GetParam().items);
}

// A final comma adds no item, so ",," gives two empty items, not three. An unclosed quote takes
// the rest of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextRead,
    ::testing::Values(CommaCase{{}, ""}, CommaCase{{}, "   "}, CommaCase{{""}, "\"\""},
                      CommaCase{{"20", "15", "8"}, "20,15,8"}, CommaCase{{"20", "20"}, "20 20"},
                      CommaCase{{"20", "", "20"}, "20,,20"}, CommaCase{{"20"}, "20,"},
                      CommaCase{{"", "20"}, ",20"}, CommaCase{{"20", "15"}, "  20 ,  15  "},
                      CommaCase{{"20", "15"}, "20\t\n15"}, CommaCase{{"a b"}, "\"a b\""},
                      CommaCase{{"say \"hi\""}, "\"say \"\"hi\"\"\""},
                      CommaCase{{"a", "b"}, "\"a\"b"}, CommaCase{{"open, rest"}, "\"open, rest"},
                      CommaCase{{"", ""}, ",,"}, CommaCase{{"1", "2", ""}, "1,2, ,"}));

TEST(CommaText, ReadingStopsAtNul) {
    // The explicit length 4 carries the NUL and ",y" into the view.
    EXPECT_EQ(ItemsOfCommaText(std::string_view("x\0,y", 4)), std::vector<std::string>{"x"});
}

TEST(CommaText, RoundTripKeepsItemsButAnEmptyLastOne) {
    const std::vector<std::vector<std::string>> lists = {
        {}, {""}, {"20", "15"}, {"a b", "c,d", "\"q\""}, {"", "x", ""}, {"20", ""}};
    for (const auto& items : lists) {
        std::vector<std::string> expected = items;
        // {"20", ""} is written as "20," and reads back as {"20"}; a lone {""} survives because it
        // is quoted.
        if (expected.size() >= 2 && expected.back().empty())
            expected.pop_back();
        EXPECT_EQ(ItemsOfCommaText(CommaTextOf(items)), expected) << CommaTextOf(items);
    }
}

TEST(CommaText, TwentyDefaultWidthsAre59Characters) {
    // 20 * 2 digits + 19 commas = 59.
    EXPECT_EQ(CommaTextOf(std::vector<std::string>(20, "20")).size(), 59u);
}

}  // namespace
}  // namespace rivarad
