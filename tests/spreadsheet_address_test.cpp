/*
 * Checks the conversion between column numbers, counted from 1, and column letters against known
 * pairs and by a round trip, then cell addresses and repeated characters.
 */
#include <gtest/gtest.h>

#include "cell_address.h"

namespace rivarad {
namespace {

TEST(CellAddressing, ColumnNumberOfLetters) {
    // AB is 1 * 26 + 2 = 28. Small letters count like capitals, and no letters at all give column
    // 1.
    const std::pair<const char*, int> cases[] = {
        {"", 1},     {"A", 1},     {"a", 1},      {"z", 26},      {"Z", 26},
        {"ab", 28},  {"AA", 27},   {"AZ", 52},    {"BA", 53},     {"IV", 256},
        {"ZZ", 702}, {"AAA", 703}, {"AMJ", 1024}, {"XFD", 16384},
    };
    for (const auto& [letters, number] : cases) {
        EXPECT_EQ(ColumnNumber(letters), number) << letters;
    }
}

TEST(CellAddressing, ColumnLettersOfNumber) {
    // Numbers below 1 have no letters and give an empty string.
    const std::pair<int, const char*> cases[] = {
        {1, "A"},    {26, "Z"},   {27, "AA"},   {52, "AZ"}, {53, "BA"},
        {256, "IV"}, {702, "ZZ"}, {703, "AAA"}, {0, ""},    {-5, ""},
    };
    for (const auto& [number, letters] : cases) {
        EXPECT_EQ(ColumnLetters(number), letters) << number;
    }
}

TEST(CellAddressing, LettersAndNumbersAreInverse) {
    for (int column = 1; column <= 20000; ++column) {
        ASSERT_EQ(ColumnNumber(ColumnLetters(column)), column);
    }
}

TEST(CellAddressing, A1AddressAndRepeatChar) {
    // The column comes first, then the row.
    EXPECT_EQ(CellAddress(28, 5), "AB5");
    EXPECT_EQ(CellAddress(3, 12), "C12");
    EXPECT_EQ(RepeatChar('\xC4', 3), "\xC4\xC4\xC4");
    EXPECT_EQ(RepeatChar(' ', 0), "");
    EXPECT_EQ(RepeatChar(' ', -1), "");
}

}  // namespace
}  // namespace rivarad
