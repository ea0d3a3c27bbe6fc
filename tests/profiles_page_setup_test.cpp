// The page values of a profile as texts: setup strings, page lengths and repeated rows.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "page_setup.h"

namespace rivarad {
namespace {

// Checks the conversions from a profile's page texts to the values used for printing. SetupBytes
// turns a setup string with decimal \DDD codes into bytes, and SetupCodeNames describes such bytes
// in readable form. PageLengthOf and RepeatRowsOf turn texts into numbers. Input they do not
// accept ends in a std::runtime_error, and for setup strings the exact message is compared as
// well.
struct SetupCase {
    const char* notation;
    std::string bytes;  // empty with a message: refused
    const char* message;
};

TEST(SetupString, NotationGivesItsBytesOrIsRefused) {
    // The three digits are decimal, unlike a C++ octal escape: \015 is byte 15, or 0x0f, and \027
    // is byte 27, or 0x1b.
    const SetupCase cases[] = {
        {"\\015", "\x0f", nullptr},
        {"\\027M\\015", "\x1bM\x0f", nullptr},
        {"\\027x\\000", std::string("\x1bx\0", 3), nullptr},
        {"", "", nullptr},
        {"\\255\\010AB c", "\xff\nAB c", nullptr},
        {"\\092", "\\", nullptr},
        {"\\256", "", "Printer setup string '\\256': code \\256 is above 255"},
        {"\\999", "", "Printer setup string '\\999': code \\999 is above 255"},
        {"\\27M", "", "Printer setup string '\\27M': \\ needs the three digits of a decimal code"},
        {"\\", "", "Printer setup string '\\': \\ needs the three digits of a decimal code"},
        {"\\01", "", "Printer setup string '\\01': \\ needs the three digits of a decimal code"},
        {"\\013", "",
         "Printer setup string '\\013': code \\013 cannot pass through the print file"},
        {"\\026", "",
         "Printer setup string '\\026': code \\026 cannot pass through the print file"},
        {"Ж", "",
         "Printer setup string 'Ж': characters other than Latin letters, digits and signs "
         "are written as a code \\DDD"},
        {"a\tb", "",
         "Printer setup string 'a\tb': characters other than Latin letters, digits and "
         "signs are written as a code \\DDD"},
    };
    for (const SetupCase& c : cases) {
        // The message decides which branch runs, not the bytes, because an empty notation is valid
        // and gives empty bytes.
        if (c.message == nullptr) {
            EXPECT_EQ(SetupBytes(c.notation), c.bytes) << c.notation;
            continue;
        }
        try {
            SetupBytes(c.notation);
            // Reached when a notation that should be refused is accepted.
            ADD_FAILURE() << c.notation;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(SetupBytes(kDefaultSetup), "\x0f");
}

TEST(SetupString, EveryPresetIsValidNotationOfItsOwn) {
    // Collects the notations seen so far; insert reports false in second when one is already
    // there.
    std::set<std::string> notations;
    for (const SetupPreset& preset : SetupPresets()) {
        EXPECT_NO_THROW(SetupBytes(preset.notation)) << preset.caption;
        // The dialog shows the preset of a setup string: no two may share one.
        EXPECT_TRUE(notations.insert(preset.notation).second) << preset.caption;
    }
    EXPECT_EQ(SetupCodeNames("\x1bM\x0f"), "ESC M SI");
    EXPECT_EQ(SetupCodeNames(std::string("\x1bx\0", 3)), "ESC x NUL");
    EXPECT_EQ(SetupCodeNames(""), "");
}

TEST(PageLength, FromZeroTo255) {
    EXPECT_EQ(PageLengthOf("0"), 0);
    EXPECT_EQ(PageLengthOf("255"), 255);
    // A space in front of the number is accepted, while the list below shows that one behind it is
    // refused.
    EXPECT_EQ(PageLengthOf(" 66"), 66);
    for (const char* bad : {"-1", "256", "", "x", "6 "}) {
        EXPECT_THROW(PageLengthOf(bad), std::runtime_error) << bad;
    }
}

TEST(RepeatRows, RowNumbersFromOne) {
    // Order and duplicates are kept: the result is a list, not a set.
    EXPECT_EQ(RepeatRowsOf({"1", "3", "3"}), (std::vector<std::int32_t>{1, 3, 3}));
    EXPECT_TRUE(RepeatRowsOf({}).empty());
    for (const char* bad : {"0", "-2", "", "a"}) {
        // The bad text follows a valid one, so a single bad row has to refuse the whole list.
        EXPECT_THROW(RepeatRowsOf({"1", bad}), std::runtime_error) << bad;
    }
}

}  // namespace
}  // namespace rivarad
