#pragma once

#include <QIcon>

namespace rivarad {

// The pictures of the speed buttons, drawn here; each icon carries a grey disabled version.
QIcon PrinterPicture();      // a printer with a sheet coming out of it
QIcon ProhibitionPicture();  // a red circle crossed by a diagonal bar
QIcon PreviewPicture();      // a magnifying glass over a sheet of text

}  // namespace rivarad
