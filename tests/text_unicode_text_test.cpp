// UTF-8 and UTF-16LE, shared by the code-page tables and the registry file.
#include <gtest/gtest.h>

#include <string>

#include "unicode_text.h"

namespace rivarad {
namespace {

struct Utf8Case {
    std::string bytes;
    bool valid;
};

TEST(UnicodeText, Utf8IsValidOnlyInItsShortestForm) {
    const Utf8Case cases[] = {
        {"", true},
        {"plain", true},
        {"Жук \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},          // an overlong "/"
        {"\xE0\x80\xAF", false},      // the same in three bytes
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xD0", false},              // cut short
        {"\x80", false},              // a lone continuation byte
        {"\xF5\x80\x80\x80", false},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
    }
}

TEST(UnicodeText, MalformedUtf8MovesOnByOneByte) {
    const std::string bytes = "\xD0Ж";
    std::size_t pos = 0;
    EXPECT_EQ(NextUtf8(bytes, pos), -1);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(NextUtf8(bytes, pos), 0x416);
    EXPECT_EQ(pos, 3u);
}

TEST(UnicodeText, Utf16LeRoundTripsAndMarksLoneSurrogates) {
    const std::string text = "Aж€\xF0\x9F\x98\x80";
    const std::string utf16("A\0\x36\x04\xAC\x20\x3D\xD8\x00\xDE", 10);
    EXPECT_EQ(Utf8ToUtf16Le(text), utf16);
    EXPECT_EQ(Utf16LeToUtf8(utf16), text);
    EXPECT_EQ(Utf16LeToUtf8(std::string("\x3D\xD8"
                                        "A\0",
                                        4)),
              "\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(Utf16LeToUtf8(std::string("A\0B", 3)), "A");  // an odd last byte is dropped
    EXPECT_EQ(Utf8ToUtf16Le("\xFF"), std::string("\xFD\xFF", 2));
}

}  // namespace
}  // namespace rivarad
