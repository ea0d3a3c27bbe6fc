/*
 * Turns the dot rows of a page into the bytes of bit-image commands. AddRow gathers rows until
 * there is one for each pin, and FlushBand then turns that band into column bytes. Paper movement
 * is not sent at once but summed up, and goes out before the next band that has black in it. End
 * flushes what is left and ejects the page, after which the object can take another page of the
 * same width and mode.
 */
#include "bit_image.h"

#include <stdexcept>

namespace rivarad::printer_app {
namespace {

constexpr char kEsc = '\x1b';
constexpr unsigned kMaxFeed = 255;  // the largest ESC J step

unsigned PinsOf(BitImageMode mode) {
    return mode == BitImageMode::kEscP180x180 ? 24 : 8;
}

// ESC J moves the paper by n/216 inch on 9-pin printers and the Proprinter, n/180 inch on
// 24-pin ones: a 72 dpi row is 3 units, a 180 dpi row 1.
unsigned RowUnitsOf(BitImageMode mode) {
    return mode == BitImageMode::kEscP180x180 ? 1 : 3;
}

std::string CommandOf(BitImageMode mode, unsigned columns) {
    std::string command(1, kEsc);
    switch (mode) {
        case BitImageMode::kEscP60x72:
            // The zero byte is added as a character of its own, because a string literal converted
            // to std::string ends at its first zero.
            command += std::string("*") + '\0';
            break;
        case BitImageMode::kEscP120x72:
            command += "*\x01";
            break;
        case BitImageMode::kEscP180x180:
            command += "*\x27";
            break;
        case BitImageMode::kProprinter60x72:
            command += 'K';
            break;
        case BitImageMode::kProprinter120x72:
            command += 'L';
            break;
    }
    // The column count goes low byte first: 480 columns (0x1E0) are sent as E0 01.
    command += static_cast<char>(columns & 0xFF);
    command += static_cast<char>(columns >> 8);
    return command;
}

// Dot 10, for example, is bit 0x20 of byte 1.
bool Black(const std::string& row, unsigned x) {
    return (static_cast<unsigned char>(row[x / 8]) & (0x80 >> (x % 8))) != 0;
}

}  // namespace

BitImageMode BitImageModeOf(bool epson, int xDpi, int yDpi) {
    if (yDpi == 72 && xDpi == 60)
        return epson ? BitImageMode::kEscP60x72 : BitImageMode::kProprinter60x72;
    if (yDpi == 72 && xDpi == 120)
        return epson ? BitImageMode::kEscP120x72 : BitImageMode::kProprinter120x72;
    if (epson && xDpi == 180 && yDpi == 180)
        return BitImageMode::kEscP180x180;
    throw std::runtime_error("The printer has no graphics at " + std::to_string(xDpi) + "x" +
                             std::to_string(yDpi) + " dpi");
}

BitImagePage::BitImagePage(BitImageMode mode, unsigned widthDots)
    : mode_(mode), width_(widthDots), pins_(PinsOf(mode)), rowUnits_(RowUnitsOf(mode)) {}

std::string BitImagePage::JobStart(BitImageMode mode) {
    const bool epson = mode == BitImageMode::kEscP60x72 || mode == BitImageMode::kEscP120x72 ||
                       mode == BitImageMode::kEscP180x180;
    return epson ? std::string{kEsc, '@'} : std::string{};
}

std::string BitImagePage::AddRow(std::string_view packedBits) {
    // The width is rounded up to whole bytes, so 10 dots need 2. Extra bytes of a longer row are
    // cut off below.
    if (packedBits.size() < (width_ + 7) / 8)
        throw std::runtime_error("A raster row is shorter than the page");
    band_.emplace_back(packedBits.substr(0, (width_ + 7) / 8));
    return band_.size() == pins_ ? FlushBand() : std::string{};
}

std::string BitImagePage::End() {
    std::string out = band_.empty() ? std::string{} : FlushBand();
    pendingUnits_ = 0;  // the form feed moves the paper out anyway
    return out + '\f';
}

// The step is a single byte, so a longer way is split: 600 units go out as 255, 255 and 90. Zero
// units give no bytes.
std::string BitImagePage::Feed(unsigned units) {
    std::string out;
    while (units > 0) {
        const unsigned step = units > kMaxFeed ? kMaxFeed : units;
        out += kEsc;
        out += 'J';
        out += static_cast<char>(step);
        units -= step;
    }
    return out;
}

std::string BitImagePage::FlushBand() {
    // The last band of a page may be short; white rows fill it up, so that the loops below can
    // read a row for every pin.
    band_.resize(pins_, std::string((width_ + 7) / 8, '\0'));
    unsigned columns = 0;
    // Searches from the right edge for the last column with a black dot; columns stays 0 for a
    // blank band.
    for (unsigned x = width_; x > 0 && columns == 0; --x)
        for (const std::string& row : band_)
            if (Black(row, x - 1)) {
                columns = x;
                break;
            }
    std::string out;
    if (columns > 0) {
        out = Feed(pendingUnits_) + CommandOf(mode_, columns);
        pendingUnits_ = 0;
        for (unsigned x = 0; x < columns; ++x)
            for (unsigned group = 0; group < pins_; group += 8) {
                // With 24 pins a column takes three bytes, the top eight dots first. If only the
                // first and last dot of a group are black, its byte is 0x81.
                unsigned char byte = 0;
                for (unsigned pin = 0; pin < 8; ++pin)
                    if (Black(band_[group + pin], x))
                        byte |= static_cast<unsigned char>(0x80 >> pin);
                out += static_cast<char>(byte);
            }
        out += '\r';
    }
    // Counted after printing, since the band lies at the current paper position. A band is 24
    // units in every mode (8 x 3 or 24 x 1), so ten blank bands add up to one step of 240.
    pendingUnits_ += pins_ * rowUnits_;
    band_.clear();
    return out;
}

}  // namespace rivarad::printer_app
