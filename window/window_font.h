#pragma once

#include <QFont>

namespace rivarad {

// The font of the windows: a small sans serif at the given pixel height, preferring faces
// with the narrow metrics the layout was made for.
inline QFont WindowFont(int pixels) {
    QFont font;
    font.setFamilies({"MS Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"});
    font.setPixelSize(pixels);
    return font;
}

}  // namespace rivarad
