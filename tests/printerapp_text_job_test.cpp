// The text of a text/plain job as the printer gets it: start codes, code page, lines and pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage.h"
#include "text_job.h"

namespace rivarad::printer_app {
namespace {

struct TextCase {
    const char* what;
    std::string text;
    int pageLength;
    std::string expected;  // without the start codes' line and the five final line feeds
};

std::string Printed(const std::string& text, int pageLength, std::size_t piece) {
    const CodePageConverter converter({1251, 866});
    TextJob job(converter, pageLength, "\x1bM\x0f");
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += piece)
        out += job.Feed(std::string_view(text).substr(i, piece));
    return out + job.Finish();
}

TEST(TextJobTest, LinesPagesAndCodePage) {
    const std::vector<TextCase> cases = {
        {"plain lines", "a\nb\n", 0, "a\r\nb\r\n"},
        {"CR LF and lone CR end lines", "a\r\nb\rc", 0, "a\r\nb\r\nc\r\n"},
        {"Cyrillic in CP866", "Привет", 0, "\x8f\xe0\xa8\xa2\xa5\xe2\r\n"},
        {"best fit for quotes and dashes", "«a» — b…", 0, "\"a\" - b.\r\n"},
        {"box drawing kept", "┌─┐", 0, "\xda\xc4\xbf\r\n"},
        {"no character of the page", "a€b", 0, "a?b\r\n"},
        {"tabs to columns of eight", "ab\tc", 0, "ab      c\r\n"},
        {"escape codes cannot pass", "a\x1b@b", 0, "a?@b\r\n"},
        {"pages of two lines", "1\n2\n3\n4\n5\n", 2, "1\r\n2\r\n\f3\r\n4\r\n\f5\r\n"},
        {"no form feed after the last line", "1\n2\n", 2, "1\r\n2\r\n"},
        {"a form feed breaks the page", "1\f2\n3\n", 0, "1\r\n\f2\r\n3\r\n"},
        {"form feeds in a row make one break", "1\n\f\f2\n", 5, "1\r\n\f2\r\n"},
        {"malformed UTF-8",
         "a\xff"
         "b",
         0, "a?b\r\n"},
        {"empty text", "", 3, ""},
    };
    const std::string start = "\x1bM\x0f\r\n", end = "\n\n\n\n\n";
    for (const TextCase& c : cases) {
        // Whole and cut into pieces of one byte: a cut UTF-8 sequence or CR LF changes nothing.
        for (std::size_t piece : {std::size_t{1 << 20}, std::size_t{1}}) {
            EXPECT_EQ(Printed(c.text, c.pageLength, piece), start + c.expected + end)
                << c.what << ", pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace rivarad::printer_app
