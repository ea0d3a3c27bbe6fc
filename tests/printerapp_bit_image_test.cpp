// Raster rows to bit-image graphics: for each density of both command sets, a tiny image's bytes
// against the bytes built here column by column from the image itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_image.h"

namespace rivarad::printer_app {
namespace {

// An image as text rows, '#' black: packed rows of 1 bits for black, leftmost dot highest.
std::vector<std::string> Packed(const std::vector<std::string>& image, unsigned width) {
    std::vector<std::string> rows;
    for (const std::string& text : image) {
        std::string row((width + 7) / 8, '\0');
        for (unsigned x = 0; x < text.size(); ++x)
            if (text[x] == '#')
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        rows.push_back(row);
    }
    return rows;
}

// The expected bytes of one band from the text image: a column of pins top to bottom, eight
// pins a byte, the top pin in the highest bit.
std::string ExpectedBand(const std::vector<std::string>& image, unsigned top, unsigned pins,
                         unsigned columns, const std::string& command) {
    std::string out = command + static_cast<char>(columns % 256) + static_cast<char>(columns / 256);
    for (unsigned x = 0; x < columns; ++x)
        for (unsigned group = 0; group < pins; group += 8) {
            int byte = 0;
            for (unsigned pin = 0; pin < 8; ++pin) {
                const unsigned y = top + group + pin;
                if (y < image.size() && x < image[y].size() && image[y][x] == '#')
                    byte |= 1 << (7 - pin);
            }
            out += static_cast<char>(byte);
        }
    return out + '\r';
}

struct Case {
    bool epson;
    int x, y;
    unsigned pins;
    std::string command;  // the bit-image command before its column count
    std::string start;    // the bytes before the first page
    std::string feed;     // ESC J of two bands at once
};

class BitImageTest : public ::testing::TestWithParam<Case> {};

// Two bands with ink and a blank band between them: the blank band only moves the paper (one
// ESC J for the two band heights), each
// band ends at its last black column, the page ends with a form feed.
TEST_P(BitImageTest, TinyImageBecomesTheDensitysCommands) {
    const Case& c = GetParam();
    std::vector<std::string> image(c.pins * 3, "");
    image[0] = "#.#";
    image[1] = ".#..#";
    image[c.pins - 1] = "#";
    image[2 * c.pins + 1] = "..........#";
    const unsigned width = 20;
    BitImagePage page(BitImageModeOf(c.epson, c.x, c.y), width);
    std::string out = BitImagePage::JobStart(BitImageModeOf(c.epson, c.x, c.y));
    for (const std::string& row : Packed(image, width))
        out += page.AddRow(row);
    out += page.End();
    const std::string expected = c.start + ExpectedBand(image, 0, c.pins, 5, c.command) + c.feed +
                                 ExpectedBand(image, 2 * c.pins, c.pins, 11, c.command) + "\f";
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Densities, BitImageTest,
    ::testing::Values(Case{true, 60, 72, 8, std::string("\x1b*\0", 3), "\x1b@", "\x1bJ\x30"},
                      Case{true, 120, 72, 8, "\x1b*\x01", "\x1b@", "\x1bJ\x30"},
                      Case{true, 180, 180, 24, "\x1b*\x27", "\x1b@", "\x1bJ\x30"},
                      Case{false, 60, 72, 8, "\x1bK", "", "\x1bJ\x30"},
                      Case{false, 120, 72, 8, "\x1bL", "", "\x1bJ\x30"}));

// A page of nothing but white is a form feed; a density the family has not is refused by name.
TEST(BitImage, BlankPageAndUnknownDensity) {
    BitImagePage page(BitImageMode::kEscP120x72, 16);
    std::string out;
    for (int i = 0; i < 40; ++i)
        out += page.AddRow(std::string(2, '\0'));
    EXPECT_EQ(out + page.End(), "\f");
    EXPECT_THROW(BitImageModeOf(false, 180, 180), std::runtime_error);
    EXPECT_THROW(BitImageModeOf(true, 300, 300), std::runtime_error);
}

// Long white stretches between bands move the paper in steps of at most 255 units.
TEST(BitImage, LongFeedsAreSplit) {
    BitImagePage page(BitImageMode::kEscP180x180, 8);
    std::string out;
    const std::string black(1, '\x80'), white(1, '\0');
    for (int i = 0; i < 24 * 12; ++i)
        out += page.AddRow(i == 0 || i == 24 * 11 ? black : white);
    const std::string band = std::string("\x1b*\x27\x01\x00\x80\x00\x00\r", 9);
    // Eleven bands of 24 units: 264 = 255 + 9.
    EXPECT_EQ(out + page.End(), band + "\x1bJ\xff\x1bJ\x09" + band + "\f");
}

}  // namespace
}  // namespace rivarad::printer_app
