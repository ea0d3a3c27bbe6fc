/*
 * Shows print jobs as they would look on paper and saves them as text. PreviewOfJobs decodes the
 * raw bytes into lines, page starts and the greatest width, which ShowText puts into the paper
 * view and the summary. Saving does not use the shown text: SaveAs builds the file anew from the
 * jobs given to SetSource, so a caller has to pass the same jobs both ways, and before the user
 * can save. The ruler and the carriage lines take their positions from the same paper view, which
 * keeps them in step while scrolling.
 */
#include "preview_window.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "codepage.h"
#include "message_box.h"
#include "page_setup.h"
#include "text_file.h"
#include "window_font.h"

namespace rivarad {
namespace {

constexpr unsigned char kSeparatorByte = 196;
constexpr int kTabStop = 8;
const QChar kBoxLine(0x2500);
constexpr char kFormFeed = 12;
// Only marked for translation here; SaveClick translates the filters when they are used, as no
// translation is installed yet when constants are initialised.
const char* const kUtf8Filter = QT_TRANSLATE_NOOP("PreviewWindow", "UTF-8 text (*.txt)");
const char* const kOemFilter =
    QT_TRANSLATE_NOOP("PreviewWindow", "Text in the printer\'s encoding (*.txt)");

// Ruler, carriage lines and tab stops all multiply a column by one character width, which holds
// only if every character is equally wide.
QFont FixedPitchFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({"DejaVu Sans Mono", "Liberation Mono", "Monospace"});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    return font;
}

QString ExpandTabs(const QString& line) {
    QString expanded;
    for (const QChar c : line) {
        if (c == '\t') {
            // Fills up to the next multiple of eight: after three characters a tab adds five
            // blanks, and after eight it adds another eight.
            expanded += QString(kTabStop - expanded.size() % kTabStop, ' ');
        } else {
            expanded += c;
        }
    }
    return expanded;
}

// Decodes a run of OEM bytes, leaving out control bytes other than TAB (byte 15 switches the
// printer to condensed print and takes no room on paper).
QString DecodeRun(const std::string& run, const CodePageConverter& oem) {
    std::string printable;
    for (const char c : run) {
        // Where char is signed, bytes above 127 are negative and would fail the test for 32,
        // losing every accented letter; hence the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 || byte == '\t') {
            printable += c;
        }
    }
    return QString::fromStdString(oem.OemToUtf8(printable));
}

}  // namespace

// Centres a window of the given size over a rectangle, then pushes it back onto the screen.
// QRect::right() is the last pixel inside, hence the 1 added: on a screen from 0 to 999, a window
// 400 wide starts at 600 at most.
QPoint PlacedOver(const QSize& size, const QRect& over, const QRect& screen) {
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(over.center());
    // A window larger than the screen keeps its top left corner on the screen.
    const int left =
        std::max(screen.left(), std::min(placed.left(), screen.right() + 1 - size.width()));
    const int top =
        std::max(screen.top(), std::min(placed.top(), screen.bottom() + 1 - size.height()));
    return {left, top};
}

// The separator byte is taken out before decoding, so it becomes the box line whatever the code
// page makes of it. The bytes between separators are decoded run by run.
QString PreviewLine(const std::string& bytes, const CodePageConverter& oem) {
    QString line;
    std::string run;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) == kSeparatorByte) {
            line += DecodeRun(run, oem) + kBoxLine;
            run.clear();
        } else {
            run += c;
        }
    }
    // Tabs are expanded last, on the joined line, because their width depends on the column
    // counted from the line's start.
    return ExpandTabs(line + DecodeRun(run, oem));
}

PreviewText PreviewOfJobs(const std::vector<std::string>& jobs, const CodePageConverter& oem) {
    PreviewText text;
    if (!jobs.empty()) {
        // The printer's start codes are commands, not text: only their line end moves the
        // paper.
        text.lines << QString();
    }
    for (const std::string_view printed : PrintedLines(jobs)) {
        const std::string job(printed);
        if (!job.empty() && job.front() == kFormFeed) {
            // The index is taken before the line is added, so it is the line's own. With the blank
            // line at 0 and 60 lines printed, a form feed opening the next one records 61. The
            // form feed itself is dropped in DecodeRun.
            text.pageStarts.push_back(static_cast<int>(text.lines.size()));
        }
        text.lines << PreviewLine(job, oem);
        // Measured after decoding and tab expansion, so this counts columns on paper, not bytes in
        // the job.
        text.widest = std::max(text.widest, static_cast<int>(text.lines.back().size()));
    }
    return text;
}

// The lines, with the two carriage widths marked by vertical lines.
class PreviewWindow::Paper : public QPlainTextEdit {
  public:
    explicit Paper(QWidget* parent) : QPlainTextEdit(parent) {
        setReadOnly(true);
        // A wrapped line would take more than one row and hide how far the text runs past a
        // carriage width.
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setFont(FixedPitchFont());
        setObjectName(QStringLiteral("PreviewText"));
        // What a screen reader says it holds.
        setAccessibleName(QCoreApplication::translate("rivarad::PreviewWindow", "Printed lines"));
    }
    int CharacterWidth() const { return fontMetrics().horizontalAdvance(QLatin1Char('0')); }
    void SetPageStarts(std::vector<int> starts) {
        pageStarts_ = std::move(starts);
        viewport()->update();
    }
    // Where column 0 starts in the viewport.
    int TextLeft() const {
        // The content offset turns negative as the view scrolls right, so everything placed from
        // here moves with the text.
        return static_cast<int>(contentOffset().x() + document()->documentMargin());
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        // The text is painted first, so that the marks lie on top of it. The painter has to open
        // on the viewport, since that is the surface a scroll area's paint event is for.
        QPlainTextEdit::paintEvent(event);
        QPainter painter(viewport());
        for (const auto& [column, colour] : {std::pair{kNarrowCarriage, QColor(0, 128, 0)},
                                             std::pair{kWideCarriage, QColor(200, 0, 0)}}) {
            // Columns count from 0, so column N begins right after N characters: text that just
            // fits ends at the line, and anything beyond crosses it.
            const int x = TextLeft() + column * CharacterWidth();
            painter.setPen(QPen(colour, 1, Qt::DashLine));
            painter.drawLine(x, 0, x, viewport()->height());
        }
        PaintPageBreaks(painter);
    }

  private:
    // A rule above the first line of every page after the first, with the page's number.
    void PaintPageBreaks(QPainter& painter) {
        painter.setPen(QPen(QColor(0, 0, 160), 1, Qt::SolidLine));
        QFont small = font();
        small.setPixelSize(10);
        painter.setFont(small);
        for (std::size_t i = 0; i < pageStarts_.size(); ++i) {
            // ShowText joins the lines with line feeds, which makes each one a block; a line index
            // is therefore also a block number.
            const QTextBlock block = document()->findBlockByNumber(pageStarts_[i]);
            if (!block.isValid()) {
                continue;
            }
            // Block geometry is in document coordinates; the content offset brings it into the
            // viewport.
            const int y =
                static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
            if (y < 0 || y > viewport()->height()) {
                continue;
            }
            painter.drawLine(0, y, viewport()->width(), y);
            // The first page has no entry, so entry 0 starts page 2.
            const QString caption =
                QCoreApplication::translate("PreviewWindow", "page %1").arg(i + 2);
            const int width = painter.fontMetrics().horizontalAdvance(caption) + 6;
            // The caption sits on the rule at the right edge, with 3 pixels spare on either side
            // of the text; its nearly opaque white ground keeps it legible over printed lines.
            const QRect box(viewport()->width() - width - 4, y - painter.fontMetrics().height(),
                            width, painter.fontMetrics().height());
            painter.fillRect(box, QColor(255, 255, 255, 220));
            painter.drawText(box, Qt::AlignCenter, caption);
        }
    }

    std::vector<int> pageStarts_;
};

// Column numbers every ten characters, ticks every five, following the horizontal scroll.
class PreviewWindow::Ruler : public QWidget {
  public:
    Ruler(Paper& paper, QWidget* parent) : QWidget(parent), paper_(paper) {
        setFont(FixedPitchFont());
        // The 8 pixels under the numbers leave room for the ticks, the longest of which is 6.
        setFixedHeight(fontMetrics().height() + 8);
        setObjectName(QStringLiteral("PreviewRuler"));
        // The ruler is no part of the scroll area, so it has to be told to repaint when the paper
        // scrolls sideways.
        connect(paper.horizontalScrollBar(), &QScrollBar::valueChanged, this,
                qOverload<>(&QWidget::update));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(240, 240, 232));
        const int step = paper_.CharacterWidth();
        // TextLeft counts from the viewport, so the viewport's offset within the paper is added.
        // This relies on the layout giving ruler and paper the same left edge.
        const int left = paper_.TextLeft() + paper_.viewport()->x() + paper_.frameWidth() - 1;
        const int bottom = height() - 1;
        for (int column = 0; left + column * step < width(); ++column) {
            const int x = left + column * step;
            if (x < 0) {
                continue;
            }
            // Column 20 gets a tick of 6 pixels, column 25 one of 4 and column 23 one of 2.
            const int tick = column % 10 == 0 ? 6 : column % 5 == 0 ? 4 : 2;
            painter.setPen(Qt::darkGray);
            painter.drawLine(x, bottom, x, bottom - tick);
            if (column % 10 == 0 && column > 0) {
                painter.setPen(column == kNarrowCarriage || column == kWideCarriage ? Qt::red
                                                                                    : Qt::black);
                painter.drawText(x + 2, fontMetrics().ascent() + 1, QString::number(column));
            }
        }
    }

  private:
    // Not owned: both widgets are children of the preview window.
    Paper& paper_;
};

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QCoreApplication::translate("PreviewWindow", "Preview"));
    setFont(WindowFont(11));
    // The paper comes before the ruler, which keeps a reference to it and connects to its scroll
    // bar at once.
    paper_ = new Paper(this);
    ruler_ = new Ruler(*paper_, this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("PreviewSummary"));
    printerLine_ = new QLabel(this);
    printerLine_->setObjectName(QStringLiteral("PreviewPrinter"));
    printerLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SaveButton = new QPushButton(QCoreApplication::translate("PreviewWindow", "Save as..."), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    connect(SaveButton, &QPushButton::clicked, this, &PreviewWindow::SaveClick);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    layout->addWidget(printerLine_);
    layout->addSpacing(4);
    layout->addWidget(ruler_);
    // Only the paper has a stretch factor in this layout, so it takes the extra height when the
    // window grows.
    layout->addWidget(paper_, 1);
    layout->addSpacing(4);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(SaveButton);
    layout->addLayout(bottom);
    resize(paper_->CharacterWidth() * 100 + 40, 480);
}

void PreviewWindow::ShowText(const PreviewText& text) {
    paper_->setPlainText(text.lines.join('\n'));
    paper_->SetPageStarts(text.pageStarts);
    // A width equal to a carriage still fits it. The narrow one is tested first, as whatever fits
    // there fits the wide one too.
    const QString fits = text.widest <= kNarrowCarriage
                             ? QCoreApplication::translate("PreviewWindow", "fits on both")
                         : text.widest <= kWideCarriage
                             ? QCoreApplication::translate("PreviewWindow", "wide only")
                             : QCoreApplication::translate("PreviewWindow", "does not fit");
    summary_->setText(QCoreApplication::translate("PreviewWindow",
                                                  "Lines: %1   Width: %2 characters   "
                                                  "(narrow carriage %3, wide %4: %5)   Pages: %6")
                          .arg(text.lines.size())
                          .arg(text.widest)
                          .arg(kNarrowCarriage)
                          .arg(kWideCarriage)
                          .arg(fits)
                          .arg(text.pageStarts.size() + 1));
    ruler_->update();
}

// Keeps the jobs for a later save and describes printer and start codes in the top line. Codes
// that cannot be interpreted are shown as they were entered instead of failing the preview.
void PreviewWindow::SetSource(PreviewSource source) {
    source_ = std::move(source);
    QString codes = QString::fromStdString(source_.setup);
    try {
        const std::string names = SetupCodeNames(SetupBytes(source_.setup));
        codes = names.empty() ? QCoreApplication::translate("PreviewWindow", "none")
                              : codes + QStringLiteral(" (") + QString::fromStdString(names) + ')';
    } catch (const std::exception&) {
    }
    // Both values go into one arg() call, so a "%2" inside a printer name is not replaced by the
    // start codes.
    printerLine_->setText(
        QCoreApplication::translate("PreviewWindow", "Printer: %1   Start codes: %2")
            .arg(source_.printer.empty() ? QCoreApplication::translate("PreviewWindow", "default")
                                         : QString::fromStdString(source_.printer),
                 codes));
}

QString PreviewWindow::PrinterLine() const {
    return printerLine_->text();
}

// Writes the stored jobs, in UTF-8 or in the printer's code page. Failures to write are not
// handled here but reach the caller.
void PreviewWindow::SaveAs(const QString& path, bool inPrinterCodePage) const {
    // Only the second code page comes from the source; the first is fixed.
    const CodePageConverter oem(CodePages{1252, source_.oemCodePage});
    WriteTextFile(path.toStdString(),
                  TextFileOfJobs(source_.jobs,
                                 inPrinterCodePage ? TextEncoding::Oem : TextEncoding::Utf8, oem));
}

void PreviewWindow::SaveClick() {
    QFileDialog dialog(this, QCoreApplication::translate("PreviewWindow", "Save as"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString utf8Filter = QCoreApplication::translate("PreviewWindow", kUtf8Filter);
    const QString oemFilter = QCoreApplication::translate("PreviewWindow", kOemFilter);
    dialog.setNameFilters({utf8Filter, oemFilter});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().first();
    // The dialog hands back the filter's translated text, so it is compared with the very string
    // that was put in.
    const bool oem = dialog.selectedNameFilter() == oemFilter;
    // An exception from saving ends as an error box here, and the preview stays open.
    RunHandler([&] { SaveAs(path, oem); });
}

QString PreviewWindow::Text() const {
    return paper_->toPlainText();
}

QString PreviewWindow::Summary() const {
    return summary_->text();
}

// Where the preview was when it was closed, at every later showing.
void PreviewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place_.Restore(*this);
}

// Hands the window to place_ before it is hidden, the counterpart of the restoring in showEvent.
// Minimising and restoring a window can send these events too, not just closing it.
void PreviewWindow::hideEvent(QHideEvent* event) {
    place_.Hidden(*this);
    QWidget::hideEvent(event);
}

}  // namespace rivarad
