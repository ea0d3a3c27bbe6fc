#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "window_place.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rivarad {

class CodePageConverter;

// The print file's lines as the printer puts them on paper: decoded from the OEM code page,
// byte 196 as a box-drawing line, TABs expanded to stops of 8, control bytes left out.
struct PreviewText {
    QStringList lines;
    int widest = 0;                    // characters of the widest line
    std::vector<int> pageStarts = {};  // the lines that begin a new page (with a form feed)
};

// From the jobs a print sends: one job per line of the print file (the line and CR LF), then
// the line feeds that move the paper out, which are no lines of the file. The first line holds
// the printer's start codes and shows empty; a line that begins with a form feed begins a page.
PreviewText PreviewOfJobs(const std::vector<std::string>& jobs, const CodePageConverter& oem);

// One printed line on screen.
QString PreviewLine(const std::string& bytes, const CodePageConverter& oem);

// What the print was sent to and began with, shown above the lines.
struct PreviewSource {
    std::vector<std::string> jobs;  // every job of the print, for saving it as a text file
    int oemCodePage = 437;
    std::string printer;  // the chosen destination, empty for the default
    std::string setup;    // the start codes in setup-string notation
};

// Where a window of the given outer size goes: centred over the window `over`, moved only as
// far as it takes to lie inside the screen's free area.
QPoint PlacedOver(const QSize& size, const QRect& over, const QRect& screen);

// The preview: the chosen printer and start codes, the lines in a fixed-pitch font with a rule
// where a page begins, a ruler of character columns above, marks at the narrow (80) and wide
// (136) carriage widths, the line count and widest width below, and a button that saves the
// lines as a text file.
class PreviewWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kNarrowCarriage = 80;
    static constexpr int kWideCarriage = 136;

    explicit PreviewWindow(QWidget* parent = nullptr);

    void ShowText(const PreviewText& text);
    // The print behind the text, for the line above it and for saving.
    void SetSource(PreviewSource source);
    QString Text() const;
    QString Summary() const;
    QString PrinterLine() const;
    // Writes the lines as a text file (see TextFileOfJobs); failures throw.
    void SaveAs(const QString& path, bool inPrinterCodePage) const;

  private:
    QPushButton* SaveButton = nullptr;

  public slots:
    // "Сохранить как...": asks for the file and its encoding, then saves.
    void SaveClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    class Ruler;
    class Paper;
    Paper* paper_ = nullptr;
    Ruler* ruler_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* printerLine_ = nullptr;
    PreviewSource source_;
    KeptPlace place_;
};

}  // namespace rivarad
