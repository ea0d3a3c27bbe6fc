#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "window_place.h"

class QLabel;
class QPlainTextEdit;

namespace rivarad {

class CodePageConverter;

// The print file's lines as the printer puts them on paper: decoded from the OEM code page,
// byte 196 as a box-drawing line, TABs expanded to stops of 8, control bytes left out.
struct PreviewText {
    QStringList lines;
    int widest = 0;  // characters of the widest line
};

// From the jobs a print sends: one job per line of the print file (the line and CR LF), then
// the line feeds that move the paper out, which are no lines of the file.
PreviewText PreviewOfJobs(const std::vector<std::string>& jobs, const CodePageConverter& oem);

// One printed line on screen.
QString PreviewLine(const std::string& bytes, const CodePageConverter& oem);

// Where a window of the given outer size goes: centred over the window `over`, moved only as
// far as it takes to lie inside the screen's free area.
QPoint PlacedOver(const QSize& size, const QRect& over, const QRect& screen);

// The preview: the lines in a fixed-pitch font, a ruler of character columns above, marks at
// the narrow (80) and wide (136) carriage widths, the line count and widest width below.
class PreviewWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kNarrowCarriage = 80;
    static constexpr int kWideCarriage = 136;

    explicit PreviewWindow(QWidget* parent = nullptr);

    void ShowText(const PreviewText& text);
    QString Text() const;
    QString Summary() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    class Ruler;
    class Paper;
    Paper* paper_ = nullptr;
    Ruler* ruler_ = nullptr;
    QLabel* summary_ = nullptr;
    KeptPlace place_;
};

}  // namespace rivarad
