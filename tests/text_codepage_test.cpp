/*
 * Checks how a pair of code pages is chosen, from a locale name, the environment or an OEM page
 * number, and how text is converted from UTF-8 to ANSI, on to OEM and back. A CodePages value
 * lists the ANSI page first and the OEM page second, as in {1251, 866}. The larger tables feed
 * parameterized tests, whose bodies build a converter from the row and compare raw bytes written
 * as hex escapes. Tests that change locale variables use a fixture, because the environment
 * belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "codepage.h"

namespace rivarad {
namespace {

struct LocaleCase {
    const char* name;
    CodePages pages;
};

class LocalePages : public testing::TestWithParam<LocaleCase> {};

// The locale name is printed on failure, as the number of a table row says little.
TEST_P(LocalePages, FollowTheLanguage) {
    EXPECT_EQ(CodePagesForLocale(GetParam().name), GetParam().pages) << GetParam().name;
}

// The rows show what decides the pair. The language counts and not the encoding: ru_RU.KOI8-R
// still gives 1251 and 866. A script modifier can change it: sr_RS is Cyrillic but sr_RS@latin
// gets 1250 and 852, while uz_UZ needs @cyrillic to get 1251. The country matters for English,
// where en_US has OEM page 437 and en_GB has 850. Upper case is accepted, and C, POSIX and an
// empty name give 1252 and 437.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalePages,
    testing::Values(LocaleCase{"ru_RU.UTF-8", {1251, 866}}, LocaleCase{"uk_UA.UTF-8", {1251, 866}},
                    LocaleCase{"be_BY", {1251, 866}}, LocaleCase{"bg_BG.UTF-8", {1251, 866}},
                    LocaleCase{"kk_KZ", {1251, 866}}, LocaleCase{"ky_KG", {1251, 866}},
                    LocaleCase{"mk_MK", {1251, 866}}, LocaleCase{"sr_RS", {1251, 866}},
                    LocaleCase{"tt_RU", {1251, 866}}, LocaleCase{"uz_UZ@cyrillic", {1251, 866}},
                    LocaleCase{"uz_UZ.UTF-8@cyrillic", {1251, 866}},
                    LocaleCase{"RU_RU", {1251, 866}}, LocaleCase{"ru", {1251, 866}},
                    LocaleCase{"ru_RU.KOI8-R", {1251, 866}}, LocaleCase{"sr_RS@latin", {1250, 852}},
                    LocaleCase{"cs_CZ.UTF-8", {1250, 852}}, LocaleCase{"hr_HR", {1250, 852}},
                    LocaleCase{"hu_HU", {1250, 852}}, LocaleCase{"pl_PL.UTF-8", {1250, 852}},
                    LocaleCase{"ro_RO", {1250, 852}}, LocaleCase{"sk_SK", {1250, 852}},
                    LocaleCase{"sl_SI", {1250, 852}}, LocaleCase{"el_GR.UTF-8", {1253, 737}},
                    LocaleCase{"tr_TR.UTF-8", {1254, 857}}, LocaleCase{"az_AZ", {1254, 857}},
                    LocaleCase{"he_IL.UTF-8", {1255, 862}}, LocaleCase{"ar_EG.UTF-8", {1256, 720}},
                    LocaleCase{"et_EE", {1257, 775}}, LocaleCase{"lt_LT.UTF-8", {1257, 775}},
                    LocaleCase{"lv_LV", {1257, 775}}, LocaleCase{"de_DE.UTF-8", {1252, 850}},
                    LocaleCase{"en_GB.UTF-8", {1252, 850}}, LocaleCase{"uz_UZ.UTF-8", {1252, 850}},
                    LocaleCase{"fr_FR@euro", {1252, 850}}, LocaleCase{"en_US.UTF-8", {1252, 437}},
                    LocaleCase{"en_US", {1252, 437}}, LocaleCase{"C", {1252, 437}},
                    LocaleCase{"C.UTF-8", {1252, 437}}, LocaleCase{"POSIX", {1252, 437}},
                    LocaleCase{"", {1252, 437}}));

// The printer application knows a printer's OEM page alone; the ANSI page is the one Windows
// pairs with it.
TEST(CodePagesOfOem, TheAnsiPageWindowsPairsWithIt) {
    // These rows put the OEM page first, the reverse of CodePages, hence the swap in the
    // expectation. Several OEM pages share 1252, so the ANSI page alone does not tell the OEM
    // page.
    const std::pair<int, int> cases[] = {{866, 1251}, {852, 1250}, {737, 1253}, {857, 1254},
                                         {862, 1255}, {720, 1256}, {775, 1257}, {437, 1252},
                                         {850, 1252}, {858, 1252}, {855, 1252}};
    for (const auto& [oem, ansi] : cases) {
        EXPECT_EQ(CodePagesOfOem(oem), (CodePages{ansi, oem})) << oem;
    }
}

// Sets the three locale variables for one test and restores them afterwards.
class LocaleEnvironment : public testing::Test {
  protected:
    void SetUp() override {
        for (int k = 0; k < 3; ++k) {
            const char* value = std::getenv(kNames[k]);
            // The value is copied because the pointer from getenv may not outlast the unsetenv
            // below. An empty optional means the variable was unset, which differs from one set to
            // an empty text.
            saved_[k] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(kNames[k]);
        }
    }
    // This runs after a failed test too, so later tests in the process see the environment as it
    // was.
    void TearDown() override {
        for (int k = 0; k < 3; ++k) {
            saved_[k] ? setenv(kNames[k], saved_[k]->c_str(), 1) : unsetenv(kNames[k]);
        }
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::optional<std::string> saved_[3];
};

// With nothing set the pair is 1252 and 437. Each later step sets a variable of higher rank while
// the lower ones stay, so the changed result shows which one wins. Once LC_ALL is empty, the
// Polish LC_CTYPE counts again and gives 1250 and 852, not the Greek pair of LANG.
TEST_F(LocaleEnvironment, LcAllComesFirstThenLcCtypeThenLang) {
    EXPECT_EQ(CodePagesFromEnvironment(), (CodePages{1252, 437}));
    setenv("LANG", "el_GR.UTF-8", 1);
    EXPECT_EQ(CodePagesFromEnvironment(), (CodePages{1253, 737}));
    setenv("LC_CTYPE", "pl_PL.UTF-8", 1);
    EXPECT_EQ(CodePagesFromEnvironment(), (CodePages{1250, 852}));
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    EXPECT_EQ(CodePagesFromEnvironment(), (CodePages{1251, 866}));
    setenv("LC_ALL", "", 1);  // an empty variable counts as unset
    EXPECT_EQ(CodePagesFromEnvironment(), (CodePages{1250, 852}));
}

// One character through both conversions: its ANSI byte and that byte's OEM byte.
struct CharCase {
    CodePages pages;
    const char* utf8;
    const char* ansi;
    // A "?" here means that the OEM page lacks the character.
    const char* oem;
};

class CharConversion : public testing::TestWithParam<CharCase> {};

// AnsiToOem gets the byte from the table and not the result of ToAnsi, so the two directions are
// checked independently. For "Ж" the path is 0xC6 in 1251, 0x86 in 866 and back to "Ж".
TEST_P(CharConversion, ToAnsiThenOem) {
    const CharCase& c = GetParam();
    const CodePageConverter converter(c.pages);
    EXPECT_EQ(converter.ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(converter.AnsiToOem(c.ansi), c.oem) << c.utf8;
    // A character lost to "?" comes back as a question mark, so the way back is checked just for
    // those that survive.
    if (std::string(c.oem) != "?") {
        EXPECT_EQ(converter.OemToUtf8(c.oem), c.utf8);
    }
}

// The same byte means different characters in different pages: 0xE0 is "א" in 1255 and "ą" in
// 1257. The euro sign also moves, from 0x88 in 1251 to 0x80 in 1252.
INSTANTIATE_TEST_SUITE_P(
    Table, CharConversion,
    testing::Values(
        CharCase{{1251, 866}, "Ж", "\xC6", "\x86"}, CharCase{{1251, 866}, "ж", "\xE6", "\xA6"},
        CharCase{{1251, 866}, "Ё", "\xA8", "\xF0"}, CharCase{{1251, 866}, "№", "\xB9", "\xFC"},
        CharCase{{1251, 866}, "€", "\x88", "?"},  // CP866 has no euro sign
        CharCase{{1252, 437}, "é", "\xE9", "\x82"}, CharCase{{1252, 437}, "ä", "\xE4", "\x84"},
        CharCase{{1252, 437}, "€", "\x80", "?"}, CharCase{{1252, 850}, "Ø", "\xD8", "\x9D"},
        CharCase{{1250, 852}, "ł", "\xB3", "\x88"}, CharCase{{1253, 737}, "Ω", "\xD9", "\x97"},
        CharCase{{1254, 857}, "ğ", "\xF0", "\xA7"}, CharCase{{1255, 862}, "א", "\xE0", "\x80"},
        CharCase{{1256, 720}, "ب", "\xC8", "\xA0"}, CharCase{{1256, 720}, "ي", "\xED", "\xEF"},
        CharCase{{1257, 775}, "ą", "\xE0", "\xD0"}));

// Digits, spaces and punctuation keep their bytes, while the letters move by different distances:
// "И" goes from 0xC8 to 0x88, but "р" from 0xF0 to 0xE0. One fixed offset would therefore not
// pass.
TEST(CodePageConverter, CyrillicLineThroughBothPages) {
    const CodePageConverter converter({1251, 866});
    const std::string ansi = converter.ToAnsi("Итого: 12,5 руб.");
    EXPECT_EQ(ansi, "\xC8\xF2\xEE\xE3\xEE: 12,5 \xF0\xF3\xE1.");
    EXPECT_EQ(converter.AnsiToOem(ansi), "\x88\xE2\xAE\xA3\xAE: 12,5 \xE0\xE3\xA1.");
    EXPECT_EQ(converter.OemToUtf8(converter.AnsiToOem(ansi)), "Итого: 12,5 руб.");
}

TEST(CodePageConverter, MissingCharactersBecomeOneQuestionMarkEach) {
    const CodePageConverter converter({1251, 866});
    const struct {
        const char* utf8;
        const char* ansi;
    } cases[] = {
        {"é", "?"},               // Latin letter missing from the Cyrillic page
        {"a中b", "a?b"},          // three-byte character
        {"😀", "?"},               // beyond the BMP: one character, one "?"
        {"x\xFFy", "x?y"},        // malformed byte
        {"\xD0", "?"},            // truncated sequence
        {"\xC0\x80", "??"},       // overlong encoding
        {"\xED\xA0\x80", "???"},  // encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(converter.ToAnsi(c.utf8), c.ansi) << c.utf8;
    }
}

TEST(CodePageConverter, AsciiPassesUnchanged) {
    std::string ascii;
    // The text starts with a zero byte, so the conversions have to go by the string's length and
    // not stop at a terminator.
    for (int b = 0; b < 128; ++b) {
        ascii += static_cast<char>(b);
    }
    for (CodePages pages : {CodePages{1251, 866}, CodePages{1252, 437}, CodePages{1256, 720}}) {
        const CodePageConverter converter(pages);
        EXPECT_EQ(converter.ToAnsi(ascii), ascii);
        EXPECT_EQ(converter.AnsiToOem(ascii), ascii);
        EXPECT_EQ(converter.OemToUtf8(ascii), ascii);
    }
}

TEST(CodePageConverter, UnassignedAnsiByteBecomesQuestionMark) {
    const CodePageConverter converter({1252, 850});
    // 1252 assigns no character to 0x81 and 0x8D. The literal is split because a hex escape takes
    // in every hex digit that follows, and the "b" would become part of it.
    EXPECT_EQ(converter.AnsiToOem("a\x81"
                                  "b\x8D"),
              "a?b?");
}

TEST(CodePageConverter, EveryUpperAnsiByteGivesOneOemByte) {
    const CodePageConverter converter({1251, 866});
    std::string upper;
    // The range includes 0x98, which 1251 leaves unassigned; it too has to give one byte, or the
    // sizes below would differ.
    for (int b = 128; b < 256; ++b) {
        upper += static_cast<char>(b);
    }
    const std::string oem = converter.AnsiToOem(upper);
    // This stops the test on a mismatch, because the loop below indexes oem by position: byte 0xC0
    // is at 0xC0 - 128 = 64.
    ASSERT_EQ(oem.size(), upper.size());
    // Every Cyrillic capital and small letter has its place in CP866.
    for (int b = 0xC0; b < 0x100; ++b) {
        EXPECT_NE(oem[b - 128], '?') << b;
    }
}

// Characters of the ANSI page that the OEM page lacks: each becomes one OEM character.
struct BestFitCase {
    CodePages pages;
    const char* utf8;
    const char* oem;
};

class BestFitConversion : public testing::TestWithParam<BestFitCase> {};

// The size check holds the conversion to one byte for one, so that columns keep their width: "…"
// becomes a single "." and not three.
TEST_P(BestFitConversion, OneOemCharacterForOne) {
    const BestFitCase& c = GetParam();
    const CodePageConverter converter(c.pages);
    const std::string ansi = converter.ToAnsi(c.utf8);
    EXPECT_EQ(converter.AnsiToOem(ansi), c.oem) << c.utf8;
    EXPECT_EQ(converter.AnsiToOem(ansi).size(), ansi.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BestFitConversion,
    testing::Values(
        // CP866 has neither guillemets nor typographic quotes; its no-break space is 255.
        BestFitCase{{1251, 866}, "«Ж» „ж“ ”", "\"\x86\" \"\xA6\" \""},
        BestFitCase{{1251, 866}, "‘a’ ‚b", "'a' 'b"}, BestFitCase{{1251, 866}, "1–2—3", "1-2-3"},
        BestFitCase{{1251, 866},
                    "a\u00A0b",
                    "a\xFF"
                    "b"},
        BestFitCase{{1251, 866}, "Итого…", "\x88\xE2\xAE\xA3\xAE."},
        BestFitCase{{1251, 866}, "€ ™", "? ?"},  // nothing close: still "?"
        // CP437 and CP850 keep their own guillemets and no-break space.
        BestFitCase{{1252, 437},
                    "«a» „b“ ”",
                    "\xAE"
                    "a\xAF \"b\" \""},
        BestFitCase{{1252, 437}, "‘a’ ‚b – — …", "'a' 'b - - ."},
        BestFitCase{{1252, 437},
                    "a\u00A0b €",
                    "a\xFF"
                    "b ?"},
        BestFitCase{{1252, 850},
                    "«a» „b“ ”",
                    "\xAE"
                    "a\xAF \"b\" \""},
        BestFitCase{{1252, 850}, "‘a’ ‚b – — …", "'a' 'b - - ."},
        BestFitCase{{1252, 850},
                    "a\u00A0b ™",
                    "a\xFF"
                    "b ?"}));

// Each OEM page pairs with the ANSI page Windows gives it, the same pair as its locales.
TEST(CodePagesForOem, PairsWithTheAnsiPageOfItsLocales) {
    const std::pair<int, const char*> pages[] = {{437, "en_US"}, {720, "ar_EG"}, {737, "el_GR"},
                                                 {775, "lt_LT"}, {850, "de_DE"}, {852, "pl_PL"},
                                                 {857, "tr_TR"}, {862, "he_IL"}, {866, "ru_RU"}};
    // Comparing the sizes makes a page newly added to OemCodePages() fail here until it gets a
    // row.
    ASSERT_EQ(OemCodePages().size(), std::size(pages));
    for (const auto& [oem, locale] : pages) {
        // A missing pair ends the test here, since the lines below dereference it.
        ASSERT_TRUE(CodePagesForOem(oem)) << oem;
        EXPECT_EQ(*CodePagesForOem(oem), CodePagesForLocale(locale)) << oem;
        EXPECT_NO_THROW(CodePageConverter{*CodePagesForOem(oem)}) << oem;
    }
    // 1251 is an ANSI page and 0 is no page, so neither has a pair.
    EXPECT_FALSE(CodePagesForOem(1251));
    EXPECT_FALSE(CodePagesForOem(0));
    // A choice of 0 returns the given pair unchanged, and 866 replaces it with its own pair. A
    // page that is not supported, here 865, throws and does not fall back to the given pair.
    EXPECT_EQ(CodePagesOfChoice(0, {1250, 852}), (CodePages{1250, 852}));
    EXPECT_EQ(CodePagesOfChoice(866, {1252, 437}), (CodePages{1251, 866}));
    EXPECT_THROW(CodePagesOfChoice(865, {1252, 437}), std::runtime_error);
}

// Only the characters that end as "?" because a page lacks them are counted: not a "?" of the
// text, not a best fit, not a character both pages have.
struct MissingCase {
    CodePages pages;
    const char* utf8;
    const char* oem;
    // The expected total over both conversions.
    MissingCount missing;
};

class MissingCharacters : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingCharacters, AreCountedOnce) {
    const MissingCase& c = GetParam();
    const CodePageConverter converter(c.pages);
    MissingCount missing = 0;
    // One counter goes through both calls, and each adds its own losses. "Мир?" in 1252 loses
    // three letters in ToAnsi; AnsiToOem then sees four question marks and must add nothing, so
    // the total is 3. "€ 5" passes ToAnsi whole and loses the euro sign in AnsiToOem, which gives
    // 1.
    EXPECT_EQ(converter.AnsiToOem(converter.ToAnsi(c.utf8, &missing), &missing), c.oem);
    EXPECT_EQ(missing, c.missing) << c.utf8;
}

// The first two rows share a text, so the change from 0 to 3 comes from the pages alone; the
// question mark typed in the text is counted in neither.
INSTANTIATE_TEST_SUITE_P(
    Table, MissingCharacters,
    testing::Values(MissingCase{{1251, 866}, "Мир?", "\x8C\xA8\xE0?", 0},
                    MissingCase{{1252, 437}, "Мир?", "????", 3},    // not in 1252
                    MissingCase{{1252, 437}, "€ 5", "? 5", 1},      // in 1252, not in 437
                    MissingCase{{1251, 866}, "«—»…", "\"-\".", 0},  // best fits
                    MissingCase{{1252, 850},
                                "Straße ½",
                                "Stra\xE1"
                                "e \xAB",
                                0},
                    MissingCase{{1252, 437}, "\xF0\x9F\x98\x80!", "?!", 1},  // beyond U+FFFF
                    MissingCase{{1252, 437},
                                "a\xFF"
                                "b",
                                "a?b",
                                1}));  // malformed UTF-8

TEST(CodePageConverter, UnknownPageThrows) {
    // The constructor itself has to refuse the unknown ANSI page, before any text is converted;
    // the OEM page 437 is a known one.
    EXPECT_THROW(CodePageConverter({9999, 437}), std::runtime_error);
}

}  // namespace
}  // namespace rivarad
