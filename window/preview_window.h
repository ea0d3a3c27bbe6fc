#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "raw_printer.h"
#include "text_file.h"
#include "window_place.h"

class QLabel;
class QPushButton;

namespace rivarad {

class CodePageConverter;

// One printed line on screen: decoded from the OEM code page, byte 196 as a box-drawing line,
// TABs expanded to stops of 8, control bytes left out.
QString PreviewLine(const std::string& bytes, const CodePageConverter& oem);

// The characters PreviewLine shows for the bytes, counted without decoding them.
int PreviewWidth(std::string_view bytes);

// The lines of a preview, one for every job of the print, so that the preview's line N is the
// print's "line N of M": the start codes' line first (shown empty: its codes are commands, not
// text), then every line of the print file, then the line feeds that move the paper out (shown
// as empty lines). The print's thread appends them while the window shows those already there:
// the bytes of all lines lie in one buffer, and every access takes the lock.
class PreviewLines {
  public:
    void Clear();
    // A line as it goes into the print file (without its CR LF).
    void AppendLine(std::string_view bytes);
    // A job of the print that no line of the print file stands for: a paper feed.
    void AppendFeed();

    int Count() const;
    // The bytes of line `index`.
    std::string Line(int index) const;
    // The line as shown: empty for the start codes' line and the paper feeds.
    QString Shown(int index, const CodePageConverter& oem) const;
    // The characters of line `index` as shown, counted without decoding it.
    int ShownWidth(int index) const;
    int Widest() const;  // characters of the widest line shown
    int Pages() const;
    // The lines from first to last that begin a page (with a form feed).
    std::vector<int> PageStartsBetween(int first, int last) const;
    // The bytes the lines hold, for measuring.
    std::size_t Bytes() const;
    // The lines as a text file, as TextFileOfJobs makes it of the print's jobs.
    std::string TextFile(TextEncoding encoding, const CodePageConverter& oem) const;

  private:
    mutable std::mutex mutex_;
    std::string bytes_;
    std::vector<std::size_t> starts_;  // where every line begins in bytes_
    std::vector<int> pageStarts_;
    int fileLines_ = 0;  // the lines of the print file; the paper feeds follow them
    int widest_ = 0;
};

// The printer of a preview: the jobs of the print become lines of the preview, except those
// that the print file's lines already gave it (the watcher of written lines adds them as soon
// as they are laid out), so that the paper feeds are its last lines.
class PreviewPrinter : public RawPrinter {
  public:
    explicit PreviewPrinter(PreviewLines& lines) : lines_(lines) {}
    JobResult SubmitJob(std::string_view bytes, const KeepWaiting& = {}) override;
    // Before a new print.
    void Reset() { jobs_ = 0; }

  private:
    PreviewLines& lines_;
    int jobs_ = 0;
};

// What the print was sent to and began with, shown above the lines.
struct PreviewSource {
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
// lines as a text file. It shows the lines while the print lays them out; Esc closes it.
class PreviewWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kNarrowCarriage = 80;
    static constexpr int kWideCarriage = 136;

    explicit PreviewWindow(std::shared_ptr<const PreviewLines> lines, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // A new print of the lines begins: the line above them, and the lines shown as they come.
    void Begin(PreviewSource source);
    // The print ended, with every line (complete) or after a failure.
    void Finish(bool complete);
    // The notice above the lines of characters the code page lacks; empty hides it.
    void ShowMissing(const QString& notice);
    QString Missing() const;
    // Shown, not minimized, in front and active.
    void ShowInFront();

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
    class PaperText;
    // The lines that came since the last look, and the counts below them.
    void Refresh();

    std::shared_ptr<const PreviewLines> lines_;
    std::unique_ptr<CodePageConverter> oem_;
    Paper* paper_ = nullptr;
    Ruler* ruler_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* printerLine_ = nullptr;
    QLabel* missing_ = nullptr;
    QTimer refresh_;
    PreviewSource source_;
    bool complete_ = true;
    KeptPlace place_;
};

}  // namespace rivarad
