#pragma once

// Raster pages turned into the bit-image graphics of a dot-matrix printer. The print head prints
// a band of 8 (or 24) dot rows at a time: each band becomes one bit-image command whose bytes
// are the band's columns, the top dot in the highest bit, followed by a carriage return; the
// paper then moves by the band's height with ESC J. Blank bands only move the paper, and a band
// ends after its last black column. Plain C++: the rows come as packed bits, 1 for black, the
// leftmost dot in the highest bit of the first byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivarad::printer_app {

// The printer's command set and one of its graphics densities.
enum class BitImageMode {
    kEscP60x72,         // ESC * 0: 8 dots, 60 dpi across, 72 dpi down (9-pin)
    kEscP120x72,        // ESC * 1: 8 dots, 120 dpi across (9-pin)
    kEscP180x180,       // ESC * 39: 24 dots, 180 dpi both ways (24-pin)
    kProprinter60x72,   // ESC K: 8 dots, 60 dpi across, 72 dpi down
    kProprinter120x72,  // ESC L: 8 dots, 120 dpi across, 72 dpi down
};

// The mode for a family ("epson-escp" or "ibm-proprinter") at a resolution; throws a message
// naming the resolution when the family has no such density.
BitImageMode BitImageModeOf(bool epson, int xDpi, int yDpi);

// One page at a time: rows fed top to bottom, End() gives the rest of the page's bytes and the
// form feed that ejects it.
class BitImagePage {
  public:
    // widthDots: the dots of a row; rows shorter than (widthDots + 7) / 8 bytes are refused.
    BitImagePage(BitImageMode mode, unsigned widthDots);

    // The bytes for the printer so far (empty until a band is full).
    std::string AddRow(std::string_view packedBits);
    std::string End();

    // The bytes that begin a job (ESC @ for ESC/P, nothing for the Proprinter).
    static std::string JobStart(BitImageMode mode);

  private:
    std::string FlushBand();
    std::string Feed(unsigned units);

    BitImageMode mode_;
    unsigned width_;
    unsigned pins_;
    unsigned rowUnits_;  // the ESC J units of one dot row
    std::vector<std::string> band_;
    unsigned pendingUnits_ = 0;  // paper movement not yet sent
};

}  // namespace rivarad::printer_app
