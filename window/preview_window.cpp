/*
 * Shows on screen what a print would put on paper, and saves it as a text file. PreviewPrinter
 * takes the print's jobs and appends them as raw bytes to PreviewLines, a store guarded by a
 * mutex; PreviewWindow only reads that store, polling it by timer between Begin and Finish. Bytes
 * are decoded when they are shown: Paper draws the lines in view, Ruler follows its horizontal
 * scroll, and PaperText gives the same lines to screen readers. Entry 0 of the store holds the
 * start codes, shown as an empty line and left out of widths and of the saved file. Begin must run
 * before text can be drawn, because it hands the paper its converter.
 */
#include "preview_window.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "codepage.h"
#include "message_box.h"
#include "page_setup.h"
#include "text_file.h"
#include "user_message.h"
#include "window_font.h"

namespace rivarad {
namespace {

// PreviewLine draws this byte as kBoxLine and keeps it away from the converter; PreviewWidth still
// counts it as one column.
constexpr unsigned char kSeparatorByte = 196;
constexpr int kTabStop = 8;
const QChar kBoxLine(0x2500);
// A line that starts with this byte begins a new page. Being below 32, it is dropped from the
// shown text and adds nothing to the width.
constexpr char kFormFeed = 12;
// The two filters are only marked for translation here; SaveClick translates them when the dialog
// opens, under the same context.
const char* const kUtf8Filter = QT_TRANSLATE_NOOP("PreviewWindow", "UTF-8 text (*.txt)");
const char* const kOemFilter =
    QT_TRANSLATE_NOOP("PreviewWindow", "Text in the printer\'s encoding (*.txt)");
constexpr int kRefreshMilliseconds = 100;

// Paper and Ruler both take this font, so that the ruler's columns stand over the text's. The
// positions of carriage lines, caret cells and clicks are all a column times one character width,
// which needs a fixed pitch.
QFont FixedPitchFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({"DejaVu Sans Mono", "Liberation Mono", "Monospace"});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    return font;
}

// Columns are counted in the expanded text, not in the input: "ab", TAB, "c" gets 8 - 2 = 6
// blanks, which puts c in column 8. A TAB that already stands at a tab stop gives 8 blanks, never
// none.
QString ExpandTabs(const QString& line) {
    QString expanded;
    for (const QChar c : line) {
        if (c == '\t') {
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
        // Without the cast, bytes above 127 would be negative where char is signed, and would be
        // dropped as control bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 || byte == '\t') {
            printable += c;
        }
    }
    return QString::fromStdString(oem.OemToUtf8(printable));
}

}  // namespace

// Centres a window of this size over another rectangle, then pushes it back onto the screen.
// QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a window 400
// wide starts at 1520 at most. For a width of 2000 that limit is -80, and the outer max brings it
// back to 0.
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

// Splits the bytes at the separators, decodes the runs between them and puts a box line in each
// gap. Tabs are expanded last, on the whole decoded line, because their width depends on
// everything to their left.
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
    return ExpandTabs(line + DecodeRun(run, oem));
}

// The number of columns PreviewLine would fill, found without decoding: one for each printable
// byte, with the same tab stops and the same control bytes left out. PaperText computes text
// offsets from this width, so the two must be changed together.
int PreviewWidth(std::string_view bytes) {
    int width = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t') {
            width += kTabStop - width % kTabStop;
        } else if (byte >= 32) {
            ++width;
        }
    }
    return width;
}

// ---- PreviewLines ----

void PreviewLines::Clear() {
    const std::lock_guard lock(mutex_);
    // The buffers are given back: a small preview after a large one holds only its own lines.
    std::string().swap(bytes_);
    std::vector<std::size_t>().swap(starts_);
    pageStarts_.clear();
    fileLines_ = 0;
    widest_ = 0;
}

// Stores the bytes without any line break; a line is found again by its start and by the start of
// the next. Entry 0 is taken for the start codes, so it can neither begin a page nor widen the
// preview.
void PreviewLines::AppendLine(std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    const int index = static_cast<int>(starts_.size());
    starts_.push_back(bytes_.size());
    bytes_ += bytes;
    // Counts up to the last real line. AppendFeed leaves it alone, so feeds after the last line
    // stay out of the text file.
    fileLines_ = index + 1;
    if (index == 0) {
        return;  // the start codes take no room on paper
    }
    if (!bytes.empty() && bytes.front() == kFormFeed) {
        // Indexes are added in rising order, which the binary searches in PageStartsBetween depend
        // on.
        pageStarts_.push_back(index);
    }
    widest_ = std::max(widest_, PreviewWidth(bytes));
}

// A feed is an entry without bytes: its start equals that of the next entry, or the end of the
// store. It counts as a line on the paper.
void PreviewLines::AppendFeed() {
    const std::lock_guard lock(mutex_);
    starts_.push_back(bytes_.size());
}

int PreviewLines::Count() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(starts_.size());
}

// Gives back a copy, as a view into bytes_ could dangle once the lock is released and another line
// is appended. An index outside the store gives an empty string, so a caller may ask with a count
// that is out of date.
std::string PreviewLines::Line(int index) const {
    const std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(starts_.size())) {
        return {};
    }
    const auto i = static_cast<std::size_t>(index);
    // With the entries "AB", "" and "CDE" the starts are 0, 2, 2 and there are 5 bytes: entry 1 is
    // 2 to 2, and entry 2, having no successor, runs to 5.
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
    return bytes_.substr(starts_[i], end - starts_[i]);
}

// Takes no lock of its own, since Line does; decoding then runs outside the lock and does not hold
// up the print.
QString PreviewLines::Shown(int index, const CodePageConverter& oem) const {
    return index == 0 ? QString() : PreviewLine(Line(index), oem);
}

// Measures in place under the lock instead of calling Line, which would copy the bytes and lock
// again. Entry 0 gives 0, in step with the empty text Shown gives for it.
int PreviewLines::ShownWidth(int index) const {
    const std::lock_guard lock(mutex_);
    if (index <= 0 || index >= static_cast<int>(starts_.size())) {
        return 0;
    }
    const auto i = static_cast<std::size_t>(index);
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
    return PreviewWidth(std::string_view(bytes_).substr(starts_[i], end - starts_[i]));
}

int PreviewLines::Widest() const {
    const std::lock_guard lock(mutex_);
    return widest_;
}

// The first page has no entry in pageStarts_, hence the + 1: two page starts make three pages, and
// an empty store counts as one page.
int PreviewLines::Pages() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(pageStarts_.size()) + 1;
}

// Both ends are included: with pages starting at 60 and 120, asking for 0 to 60 gives 60. If last
// is below first the result is empty, which PaintPageBreaks relies on when it asks for 0 to -1 at
// the top of the preview.
std::vector<int> PreviewLines::PageStartsBetween(int first, int last) const {
    const std::lock_guard lock(mutex_);
    const auto from = std::lower_bound(pageStarts_.begin(), pageStarts_.end(), first);
    const auto to = std::upper_bound(from, pageStarts_.end(), last);
    return {from, to};
}

std::size_t PreviewLines::Bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_.size() + starts_.capacity() * sizeof(std::size_t);
}

// Hands over the raw bytes of the lines, not the text as shown, and leaves the encoding to
// AppendTextFileLine. The lock is held to the end because each line is passed as a view into
// bytes_; a print that appends meanwhile has to wait.
std::string PreviewLines::TextFile(TextEncoding encoding, const CodePageConverter& oem) const {
    const std::lock_guard lock(mutex_);
    std::string text;
    // The start codes and the paper feeds are no lines of the text.
    for (int index = 1; index < fileLines_; ++index) {
        const auto i = static_cast<std::size_t>(index);
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
        const std::string_view line(bytes_.data() + starts_[i], end - starts_[i]);
        AppendTextFileLine(text, line, encoding, oem);
    }
    return text;
}

JobResult PreviewPrinter::SubmitJob(std::string_view bytes, const KeepWaiting&) {
    // Jobs are numbered from 0 and skipped while the store already has an entry of that number.
    // With 3 entries stored, jobs 0 to 2 are skipped; job 3 is appended and makes 4 entries, so
    // job 4 is appended too. This holds because each later job adds exactly one entry.
    if (jobs_++ < lines_.Count()) {
        return {};  // the line the print file gave already
    }
    // A job that is a lone line feed only moves the paper; a line of text, even an empty one, ends
    // in CR LF.
    if (bytes == "\n") {
        lines_.AppendFeed();
    } else {
        // The line break is cut off because the store marks line ends by position; the length is
        // tested first, as a job may be shorter than two bytes.
        if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") {
            bytes.remove_suffix(2);
        }
        lines_.AppendLine(bytes);
    }
    return {};
}

// The lines, drawn from the store as far as they are in view, with the two carriage widths
// marked by vertical lines and a rule where a page begins. Nothing is kept per line but its
// bytes, so that a preview of any length costs little more than its text.
class PreviewWindow::Paper : public QAbstractScrollArea {
  public:
    static constexpr int kMargin = 4;

    Paper(const PreviewLines& lines, QWidget* parent) : QAbstractScrollArea(parent), lines_(lines) {
        setFont(FixedPitchFont());
        setObjectName(QStringLiteral("PreviewText"));
        // What a screen reader says it holds.
        setAccessibleName(QCoreApplication::translate("rivarad::PreviewWindow", "Printed lines"));
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAutoFillBackground(true);
        verticalScrollBar()->setSingleStep(1);
    }
    // A new print: its converter, and the lines start again.
    void SetConverter(const CodePageConverter* oem) {
        oem_ = oem;
        // Tells PaperText to drop its offsets. The line count alone would not show it a new print
        // that is already as long as the last one.
        ++generation_;
    }
    int Generation() const { return generation_; }
    const PreviewLines& Lines() const { return lines_; }
    // The lines first to last as shown, a line break between two.
    QString Shown(int first, int last) const {
        QStringList shown;
        for (int i = first; i <= last; ++i) {
            // Until a converter is set each line counts as empty, so the line breaks still match
            // the number of lines.
            shown << (oem_ != nullptr ? lines_.Shown(i, *oem_) : QString());
        }
        return shown.join('\n');
    }
    int CharacterWidth() const { return fontMetrics().horizontalAdvance(QLatin1Char('0')); }
    int LineHeight() const { return fontMetrics().lineSpacing(); }
    // Where column 0 starts in the viewport.
    int TextLeft() const { return kMargin - horizontalScrollBar()->value(); }
    // The lines that fit in the viewport.
    int LinesInView() const { return std::max(1, (viewport()->height() - kMargin) / LineHeight()); }
    // Takes in the lines that came since the last call.
    void LinesChanged() {
        const int count = lines_.Count();
        const int widest = lines_.Widest();
        if (count == count_ && widest == widest_) {
            return;
        }
        // Must be worked out before count_ changes: count_ is the index of the first added line,
        // and paintEvent reaches down to value + LinesInView(). With 40 lines in view at the top,
        // lines added after the 41st only move the scroll bars, which saves a repaint at every
        // timer tick of a long print.
        const bool inView = count_ < verticalScrollBar()->value() + LinesInView() + 1;
        count_ = count;
        widest_ = widest;
        UpdateScrollBars();
        if (inView) {
            viewport()->update();
        }
    }
    QString Text() const { return Shown(0, lines_.Count() - 1); }
    // The top of a line in the viewport.
    int Top(int line) const {
        return kMargin + (line - verticalScrollBar()->value()) * LineHeight();
    }
    // The line at a height in the viewport, which may be past the last.
    int LineAtHeight(int y) const {
        // The reverse of Top: in that example a height of 34 gives 10 + 30 / 15 = 12. The margin
        // above the text belongs to the top line.
        return verticalScrollBar()->value() + std::max(0, y - kMargin) / LineHeight();
    }
    // Scrolls as little as it takes to show the line.
    void ShowLine(int line) {
        QScrollBar& bar = *verticalScrollBar();
        if (line < bar.value()) {
            bar.setValue(line);
        } else if (line >= bar.value() + LinesInView()) {
            bar.setValue(line - LinesInView() + 1);
        }
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        UpdateScrollBars();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Home) {
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        } else if (event->key() == Qt::Key_End) {
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        } else {
            // The base class scrolls by arrow and page keys, so the other keys have to reach it.
            QAbstractScrollArea::keyPressEvent(event);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::Text));
        const int first = verticalScrollBar()->value();
        // One line more than fits whole, for the one cut off at the bottom edge. With no lines
        // yet, last is -1 and nothing is drawn.
        const int last = std::min(count_ - 1, first + LinesInView());
        const int ascent = fontMetrics().ascent();
        for (int i = first; i <= last && oem_ != nullptr; ++i) {
            painter.drawText(TextLeft(), Top(i) + ascent, lines_.Shown(i, *oem_));
        }
        for (const auto& [column, colour] : {std::pair{kNarrowCarriage, QColor(0, 128, 0)},
                                             std::pair{kWideCarriage, QColor(200, 0, 0)}}) {
            // The mark stands just right of the last column that fits: columns start at 0, so a
            // line exactly as wide as the carriage ends at it.
            const int x = TextLeft() + column * CharacterWidth();
            painter.setPen(QPen(colour, 1, Qt::DashLine));
            painter.drawLine(x, 0, x, viewport()->height());
        }
        PaintPageBreaks(painter, first, last);
    }

  private:
    void UpdateScrollBars() {
        verticalScrollBar()->setPageStep(LinesInView());
        // The value is the index of the top line, so 100 lines with 30 in view scroll as far as
        // 70, and a text that fits does not scroll. The horizontal bar below counts pixels
        // instead.
        verticalScrollBar()->setRange(0, std::max(0, count_ - LinesInView()));
        const int width = widest_ * CharacterWidth() + 2 * kMargin;
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setSingleStep(CharacterWidth());
        horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    }

    // A rule above the first line of every page after the first, with the page's number.
    void PaintPageBreaks(QPainter& painter, int first, int last) {
        painter.setPen(QPen(QColor(0, 0, 160), 1, Qt::SolidLine));
        QFont small = font();
        small.setPixelSize(10);
        painter.setFont(small);
        const int count = lines_.PageStartsBetween(0, first - 1).size();
        const std::vector<int> starts = lines_.PageStartsBetween(first, last);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const int y = Top(starts[i]);
            painter.drawLine(0, y, viewport()->width(), y);
            const QString caption =
                QCoreApplication::translate("PreviewWindow", "page %1").arg(count + i + 2);
            const int width = painter.fontMetrics().horizontalAdvance(caption) + 6;
            // The caption sits on top of its rule at the right edge, over the end of the previous
            // page, so it is filled nearly white first to stay readable over text.
            const QRect box(viewport()->width() - width - 4, y - painter.fontMetrics().height(),
                            width, painter.fontMetrics().height());
            painter.fillRect(box, QColor(255, 255, 255, 220));
            painter.drawText(box, Qt::AlignCenter, caption);
        }
    }

    const PreviewLines& lines_;
    const CodePageConverter* oem_ = nullptr;
    int generation_ = 0;
    int count_ = 0;
    int widest_ = 0;
};

// What a screen reader reads of the paper: the lines as shown as one read-only text, a line
// break between two. The text is built from the store for the part asked for; what is kept is
// where every line ends in it, and that only once a screen reader asks.
class PreviewWindow::PaperText : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit PaperText(Paper* paper) : QAccessibleWidget(paper, QAccessible::EditableText) {}

    static QAccessibleInterface* Create(const QString&, QObject* object) {
        // Qt asks the factory about objects of other classes too; a null result leaves them to the
        // other factories.
        auto* paper = dynamic_cast<Paper*>(object);
        return paper != nullptr ? new PaperText(paper) : nullptr;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            // The cast matters: with two base classes the text interface lies at another address
            // than the object, and a void pointer cannot be adjusted later.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // Nothing is selected or typed here: the caret only says where the reading is.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // Limited again on reading, as the text may have become shorter since the caret was set.
    int cursorPosition() const override { return std::min(cursor_, characterCount()); }
    void setCursorPosition(int position) override {
        cursor_ = std::clamp(position, 0, characterCount());
        scrollToSubstring(cursor_, cursor_);
    }

    QString text(int start, int end) const override {
        // Total and LineAt work on ends_, so the new lines are taken in before the offsets are
        // clamped.
        Sync();
        start = std::clamp(start, 0, Total());
        end = std::clamp(end, start, Total());
        if (start == end) {
            return {};
        }
        const int first = LineAt(start);
        // The line of the last character wanted, not of end, which may already belong to the next
        // line. Only the lines from first to last are decoded.
        const int last = LineAt(end - 1);
        QString lines = paper().Shown(first, last);
        if (last + 1 < static_cast<int>(ends_.size())) {
            lines += '\n';  // the text may end with the last line's line break
        }
        return lines.mid(start - Begin(first), end - start);
    }
    int characterCount() const override {
        Sync();
        return Total();
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        return Around(offset, type, start, end, -1);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        return Around(offset, type, start, end, 1);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return Around(offset, type, start, end, 0);
    }

    QRect characterRect(int offset) const override {
        Sync();
        if (offset < 0 || offset >= Total()) {
            return {};
        }
        const Paper& shown = paper();
        const int line = LineAt(offset);
        // An offset on a line break gives the cell just after the line's last character.
        const QPoint corner(shown.TextLeft() + (offset - Begin(line)) * shown.CharacterWidth(),
                            shown.Top(line));
        return {shown.viewport()->mapToGlobal(corner),
                QSize(shown.CharacterWidth(), shown.LineHeight())};
    }
    int offsetAtPoint(const QPoint& point) const override {
        Sync();
        const Paper& shown = paper();
        const QPoint at = shown.viewport()->mapFromGlobal(point);
        const int line = shown.LineAtHeight(at.y());
        // Points outside the viewport or below the last line have no offset.
        if (!shown.viewport()->rect().contains(at) || line >= static_cast<int>(ends_.size())) {
            return -1;
        }
        const int column = std::max(0, at.x() - shown.TextLeft()) / shown.CharacterWidth();
        // A point to the right of a short line counts as the end of that line, not as a character
        // of the next.
        return Begin(line) + std::min(column, ends_[line] - Begin(line));
    }
    void scrollToSubstring(int start, int) override {
        Sync();
        if (!ends_.empty()) {
            paper().ShowLine(LineAt(std::clamp(start, 0, Total())));
        }
    }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

  private:
    Paper& paper() const { return *static_cast<Paper*>(widget()); }

    // Takes in the lines that came since the last question; starts again for a new print.
    void Sync() const {
        const Paper& shown = paper();
        const int count = shown.Lines().Count();
        // Ends from an earlier print are useless, also when the store has shrunk. generation_
        // starts at -1, which no paper has, so the first question always takes the paper's number.
        if (shown.Generation() != generation_ || count < static_cast<int>(ends_.size())) {
            std::vector<int>().swap(ends_);
            generation_ = shown.Generation();
        }
        for (int i = static_cast<int>(ends_.size()); i < count; ++i) {
            // An end leaves out the line's own break, so it stays right when more lines follow and
            // only new lines need measuring. Widths 0, 5 and 3 give the ends 0, 6 and 10: one is
            // added for the break before each line but the first.
            ends_.push_back((i == 0 ? 0 : ends_.back() + 1) + shown.Lines().ShownWidth(i));
        }
    }
    int Total() const { return ends_.empty() ? 0 : ends_.back(); }
    // Where a line begins in the text; it ends at its line break, or at the end of the text.
    int Begin(int line) const { return line == 0 ? 0 : ends_[line - 1] + 1; }
    // The line an offset lies in, its line break counted to it.
    int LineAt(int offset) const {
        const auto at = std::lower_bound(ends_.begin(), ends_.end(), offset);
        return std::min(static_cast<int>(at - ends_.begin()), static_cast<int>(ends_.size()) - 1);
    }

    // The stretch of the text of that kind at an offset, as [start, end): a character; a word
    // (a run of characters that are not blanks, or a run of blanks, within a line); a line
    // with its line break; the whole text. Found in the offset's line only, never in the whole
    // text (Qt's own search in a text that begins with a blank does not end).
    std::pair<int, int> StretchAt(int offset, QAccessible::TextBoundaryType type) const {
        const int total = Total();
        // The pair -1, -1 stands for no stretch; Stretch turns it into an empty text, and Around
        // passes it on.
        if (ends_.empty() || offset < 0 || offset >= total) {
            return {-1, -1};
        }
        const int line = LineAt(offset);
        const int begin = Begin(line);
        switch (type) {
            case QAccessible::CharBoundary:
                return {offset, offset + 1};
            case QAccessible::WordBoundary: {
                // The break is a stretch of its own. It is not among the characters of the shown
                // line, so looking it up below would run past the end.
                if (offset == ends_[line]) {
                    return {offset, offset + 1};  // the line break
                }
                const QString shown = paper().Shown(line, line);
                const auto blank = [&](int column) { return shown.at(column).isSpace(); };
                const int column = offset - begin;
                int from = column;
                // Goes both ways while the characters are of the same kind: in "ab  cd", column 2
                // gives columns 2 to 4, the two blanks, and column 1 gives 0 to 2.
                while (from > 0 && blank(from - 1) == blank(column)) {
                    --from;
                }
                int to = column + 1;
                while (to < shown.size() && blank(to) == blank(column)) {
                    ++to;
                }
                return {begin + from, begin + to};
            }
            case QAccessible::NoBoundary:
                return {0, total};
            default:  // a sentence, a paragraph or a line: a printed line
                // The last line has no break after it, so its stretch stops at the end of the
                // text.
                return {begin, std::min(ends_[line] + 1, total)};
        }
    }
    QString Stretch(std::pair<int, int> stretch, int* start, int* end) const {
        *start = stretch.first;
        *end = stretch.second;
        return stretch.first < 0 ? QString() : text(stretch.first, stretch.second);
    }
    QString Around(int offset, QAccessible::TextBoundaryType type, int* start, int* end,
                   int step) const {
        Sync();
        // An offset at the end of the text is looked up as the last character, so that the stretch
        // before it can be found. An empty text gives -1 here, and with it no stretch.
        const std::pair<int, int> at = StretchAt(std::min(offset, Total() - 1), type);
        if (step == 0) {
            return Stretch(offset < Total() ? at : std::pair{-1, -1}, start, end);
        }
        if (type == QAccessible::NoBoundary || at.first < 0) {
            return Stretch({-1, -1}, start, end);
        }
        if (step < 0) {
            // Before an offset at the end of the text is the stretch that ends there.
            const int before = offset >= Total() ? at.first : at.first - 1;
            // The character just before a stretch belongs to the previous one. With ends 0, 6 and
            // 10, the line before offset 8 is found from 7 - 1 = 6 and is 1 to 7, its break
            // included; before the first stretch the offset is -1 and gives none.
            return Stretch(StretchAt(before, type), start, end);
        }
        return Stretch(StretchAt(offset >= Total() ? Total() : at.second, type), start, end);
    }

    // Mutable, as the const questions of the accessibility interface bring it up to date through
    // Sync.
    mutable std::vector<int> ends_;  // where every line ends in the text
    mutable int generation_ = -1;
    int cursor_ = 0;
};

// Column numbers every ten characters, ticks every five, following the horizontal scroll.
class PreviewWindow::Ruler : public QWidget {
  public:
    Ruler(Paper& paper, QWidget* parent) : QWidget(parent), paper_(paper) {
        setFont(FixedPitchFont());
        setFixedHeight(fontMetrics().height() + 8);
        setObjectName(QStringLiteral("PreviewRuler"));
        connect(paper.horizontalScrollBar(), &QScrollBar::valueChanged, this,
                qOverload<>(&QWidget::update));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(240, 240, 232));
        const int step = paper_.CharacterWidth();
        // The viewport lies inside the scroll area's frame; its x is added so that the ticks stand
        // exactly over the characters.
        const int left = paper_.TextLeft() + paper_.viewport()->x();
        const int bottom = height() - 1;
        for (int column = 0; left + column * step < width(); ++column) {
            const int x = left + column * step;
            if (x < 0) {
                continue;
            }
            const int tick = column % 10 == 0 ? 6 : column % 5 == 0 ? 4 : 2;
            painter.setPen(Qt::darkGray);
            painter.drawLine(x, bottom, x, bottom - tick);
            if (column % 10 == 0 && column > 0) {
                // A carriage width shows up in red only if it is a multiple of ten, as other
                // columns get no number.
                painter.setPen(column == kNarrowCarriage || column == kWideCarriage ? Qt::red
                                                                                    : Qt::black);
                painter.drawText(x + 2, fontMetrics().ascent() + 1, QString::number(column));
            }
        }
    }

  private:
    Paper& paper_;
};

PreviewWindow::PreviewWindow(std::shared_ptr<const PreviewLines> lines, QWidget* parent)
    : QWidget(parent, Qt::Window), lines_(std::move(lines)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QCoreApplication::translate("PreviewWindow", "Preview"));
    setFont(WindowFont(11));
    // A static local, so the factory is installed once per process however many preview windows
    // are made; a second installation would only add the same function again.
    static const bool readable = [] {
        QAccessible::installFactory(&PaperText::Create);
        return true;
    }();
    (void)readable;
    // The paper keeps a reference to the store, so lines must not be null; the shared pointer in
    // lines_ keeps the store alive for it. The ruler needs the paper's scroll bar and therefore
    // comes after it.
    paper_ = new Paper(*lines_, this);
    ruler_ = new Ruler(*paper_, this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("PreviewSummary"));
    printerLine_ = new QLabel(this);
    printerLine_->setObjectName(QStringLiteral("PreviewPrinter"));
    printerLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    missing_ = new QLabel(this);
    missing_->setObjectName(QStringLiteral("PreviewMissing"));
    missing_->setWordWrap(true);
    missing_->hide();
    SaveButton = new QPushButton(QCoreApplication::translate("PreviewWindow", "&Save as..."), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    connect(SaveButton, &QPushButton::clicked, this, &PreviewWindow::SaveClick);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    layout->addWidget(printerLine_);
    layout->addWidget(missing_);
    layout->addSpacing(4);
    layout->addWidget(ruler_);
    layout->addWidget(paper_, 1);
    layout->addSpacing(4);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(SaveButton);
    layout->addLayout(bottom);
    resize(paper_->CharacterWidth() * 100 + 40, 480);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // While the print lays the lines out, the window looks for new ones this often.
    refresh_.setInterval(kRefreshMilliseconds);
    connect(&refresh_, &QTimer::timeout, this, &PreviewWindow::Refresh);
}

// Destroying oem_ needs the full CodePageConverter type, which is known here.
PreviewWindow::~PreviewWindow() = default;

// Starts showing a new print. The store is const for this window, so emptying and filling it is up
// to the owner of the print; here only the view is reset, saving is blocked and polling begins.
void PreviewWindow::Begin(PreviewSource source) {
    source_ = std::move(source);
    complete_ = false;
    if (!oem_ || oem_->pages().oem != source_.oemCodePage) {
        oem_ = std::make_unique<CodePageConverter>(CodePages{1252, source_.oemCodePage});
    }
    // The paper holds a bare pointer, and the converter it pointed to may just have been
    // destroyed, so this comes before anything is painted. It is called for an unchanged converter
    // as well, because it also raises the generation.
    paper_->SetConverter(oem_.get());
    paper_->verticalScrollBar()->setValue(0);
    ShowMissing({});
    SaveButton->setEnabled(false);
    QString codes = QString::fromStdString(source_.setup);
    try {
        // If the setup cannot be read as codes, the exception leaves codes as the text that was
        // given, and the preview opens all the same.
        const std::string names = SetupCodeNames(SetupBytes(source_.setup));
        codes = names.empty() ? QCoreApplication::translate("PreviewWindow", "none")
                              : codes + QStringLiteral(" (") + QString::fromStdString(names) + ')';
    } catch (const std::exception&) {
    }
    printerLine_->setText(
        QCoreApplication::translate("PreviewWindow", "Printer: %1   Start codes: %2")
            .arg(source_.printer.empty() ? QCoreApplication::translate("PreviewWindow", "default")
                                         : QString::fromStdString(source_.printer),
                 codes));
    // Started before Refresh, which reads from the running timer that the print is still being
    // laid out.
    refresh_.start();
    Refresh();
}

void PreviewWindow::Finish(bool complete) {
    // Stopped first, so that an incomplete print is reported as stopped and not as being laid out.
    // The Refresh at the end takes in lines that came after the last tick.
    refresh_.stop();
    complete_ = complete;
    SaveButton->setEnabled(complete);
    Refresh();
}

void PreviewWindow::ShowMissing(const QString& notice) {
    // An empty notice goes around WithFullStop, so that the label stays empty. Hidden, it takes no
    // room in the layout.
    missing_->setText(
        notice.isEmpty() ? notice : QString::fromStdString(WithFullStop(notice.toStdString())));
    missing_->setVisible(!notice.isEmpty());
}

QString PreviewWindow::Missing() const {
    return missing_->text();
}

void PreviewWindow::ShowInFront() {
    // show() alone would leave a minimized window minimized; clearing this one flag keeps a
    // maximized window maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Each figure is read under its own lock, so during a print they may come from slightly different
// moments; the next tick or Finish evens that out.
void PreviewWindow::Refresh() {
    paper_->LinesChanged();
    const int widest = lines_->Widest();
    const QString fits =
        widest <= kNarrowCarriage ? QCoreApplication::translate("PreviewWindow", "fits on both")
        : widest <= kWideCarriage ? QCoreApplication::translate("PreviewWindow", "wide only")
                                  : QCoreApplication::translate("PreviewWindow", "does not fit");
    QString summary = QCoreApplication::translate("PreviewWindow",
                                                  "Lines: %1   Width: %2 characters   "
                                                  "(narrow carriage %3, wide %4: %5)   Pages: %6")
                          .arg(lines_->Count())
                          .arg(widest)
                          .arg(kNarrowCarriage)
                          .arg(kWideCarriage)
                          .arg(fits)
                          .arg(lines_->Pages());
    // Two cases are told apart by the timer: running, the print is still going on; stopped, it
    // ended without being complete.
    if (!complete_) {
        summary +=
            QStringLiteral("   ") +
            (refresh_.isActive()
                 ? QCoreApplication::translate("PreviewWindow", "(being laid out)")
                 : QCoreApplication::translate("PreviewWindow", "(incomplete: the print stopped)"));
    }
    summary_->setText(summary);
    ruler_->update();
}

QString PreviewWindow::PrinterLine() const {
    return printerLine_->text();
}

// Writes from the store's bytes with a converter made for this call, so it does not depend on what
// the paper shows. Errors are left to the caller; SaveClick runs it through RunHandler.
void PreviewWindow::SaveAs(const QString& path, bool inPrinterCodePage) const {
    const CodePageConverter oem(CodePages{1252, source_.oemCodePage});
    WriteTextFile(
        path.toStdString(),
        lines_->TextFile(inPrinterCodePage ? TextEncoding::Oem : TextEncoding::Utf8, oem));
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
    // The dialog returns the filter as it was given, so it is compared with the same translated
    // text; any other filter means UTF-8.
    const bool oem = dialog.selectedNameFilter() == oemFilter;
    // An exception must not escape from a slot into Qt's event loop; a failed save ends in the
    // error box instead, and the preview stays open.
    RunHandler([&] { SaveAs(path, oem); });
}

QString PreviewWindow::Text() const {
    return paper_->Text();
}

QString PreviewWindow::Summary() const {
    return summary_->text();
}

// Where the preview was when it was closed, at every later showing.
void PreviewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place_.Restore(*this);
}

// Escape and the window's close button both lead here, as closing hides the window; place_ takes
// note of it for the next showEvent.
void PreviewWindow::hideEvent(QHideEvent* event) {
    place_.Hidden(*this);
    QWidget::hideEvent(event);
}

}  // namespace rivarad
