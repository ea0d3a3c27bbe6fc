#include "main_form.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>

#include "field_caption.h"
#include "file_browse.h"
#include "focus_mark.h"
#include "message_box.h"
#include "pictures.h"
#include "preview_window.h"
#include "print_progress.h"
#include "registry.h"
#include "settings_dialog.h"
#include "user_message.h"
#include "user_text.h"
#include "value_edit.h"
#include "window_font.h"
#include "window_place.h"

namespace rivarad {
namespace {

constexpr int kDirWidth = 137;  // the width of the directory list
const char* const kMask = "*.xls";
constexpr int kPathRole = Qt::UserRole;
constexpr int kFrontAgainMs = 500;  // after a print, the window comes to the front again

// A label that sizes itself to its text at its place.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect place) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(place);
    return edit;
}

// A flat speed button that never takes the focus.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, QRect place) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(place);
    return button;
}

// The widest texts the range edits hold whole: column letters up to the sheet's last column,
// row numbers up to its last row.
const char* const kWidestColumns[] = {"XFD", "MMM", "WW"};
const char* const kWidestRow = "1048576";
constexpr int kGroupWidth = 297;   // the group box as the window was laid out
constexpr int kClientWidth = 393;  // the client area of a 401 pixels wide tool window
constexpr int kLabelGap = 6;       // from a label to the edit it names
constexpr int kEditGap = 6;        // from an edit to the next label of its line
constexpr int kRightRoom = 4;      // from the last edit of a line to the group box's edge
constexpr int kEditHeight = 21;
constexpr int kLineEditMargin = 2;  // QLineEdit's own room between its frame and its text

// The width an edit needs to show a text whole, with the cursor after it, at its font and style.
int EditWidthFor(const QLineEdit& edit, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    const QMargins margins = edit.textMargins();
    const int inner = edit.fontMetrics().horizontalAdvance(text) + 2 * kLineEditMargin + 1 +
                      margins.left() + margins.right();
    return edit.style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, edit.fontMetrics().height()),
                           &edit)
        .width();
}

int EditHeightFor(const QLineEdit& edit) {
    return std::max(kEditHeight, edit.sizeHint().height());
}

// One line of the range: labels at their places and the edits after them, each edit as wide as
// its widest value needs; gives where the line ends.
struct RangePart {
    QLabel* label;
    QLineEdit* edit;
    int editTop;  // where the edit stood at its original fixed height
};
int LayOutLine(std::initializer_list<RangePart> parts, const QStringList& widest, int minWidth) {
    int right = 0;
    for (const RangePart& part : parts) {
        part.label->adjustSize();
        if (right > 0) {
            part.label->move(right + kEditGap, part.label->y());
        }
        int width = minWidth;
        for (const QString& text : widest) {
            width = std::max(width, EditWidthFor(*part.edit, text));
        }
        const int height = EditHeightFor(*part.edit);
        part.edit->setGeometry(part.label->geometry().right() + 1 + kLabelGap,
                               part.editTop - (height - kEditHeight) / 2, width, height);
        right = part.edit->geometry().right() + 1;
    }
    return right;
}

// The sheet rows from the first to the last row, none when the last comes before the first.
std::int64_t RowsInRange(const ProfileRange& range) {
    return std::max<std::int64_t>(0, std::int64_t{range.finrow} - range.startrow + 1);
}

}  // namespace

TMainForm::TMainForm(MainFormParts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      store_(*this, parts_.registryPath),
      print_(parts_.makeApp, *parts_.printer, parts_.printFilePath, parts_.text),
      previewLines_(std::make_shared<PreviewLines>()),
      previewPrinter_(*previewLines_),
      preview_(parts_.makeApp, previewPrinter_, parts_.printFilePath, parts_.text) {
    print_.UsePrinterCodePages(parts_.printerCodePages);
    preview_.UsePrinterCodePages(parts_.printerCodePages);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Rivarad"));
    // A tool-window frame whose title bar holds only the close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont(11));
    // The client area of a 401 by 448 window with a tool-window frame.
    resize(393, 421);
    BuildControls();
    BuildFileChoice();
    NameControls();  // first: a label shows its "&" as a mnemonic only once it names a control
    FitRangeEdits();
    SetTabOrder();
    BindHandlers();
    BindKeys();
    SetMessageOwner(this);
}

// FormDestroy: the registry object is released, which closes the open profile key.
TMainForm::~TMainForm() {
    SetMessageOwner(nullptr);
    try {
        store_.Release();
    } catch (const std::exception&) {
        // Nothing is left to report to at this point.
    }
}

TPSettings* TMainForm::CreateSettingsDialog() {
    if (PSettings == nullptr) {
        PSettings = new TPSettings(store_, this, parts_.printerNames);
        PSettings->hide();
    }
    return PSettings;
}

void TMainForm::LoadInitialProfile() {
    store_.LoadInitialProfile();
}

void TMainForm::BuildControls() {
    GroupBox1 = new QGroupBox(
        QCoreApplication::translate("MainForm", "Print settings of the current sheet"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 0, 297, 401);
    QWidget* box = GroupBox1;

    SpeedButton2 = MakeSpeedButton(this, "SpeedButton2", {305, 4, 80, 69});
    SpeedButton2->setText(QCoreApplication::translate("MainForm", "&Print"));
    SpeedButton2->setIcon(PrinterPicture());
    SpeedButton2->setIconSize({32, 32});
    SpeedButton2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    PreviewButton = MakeSpeedButton(this, "PreviewButton", {305, 80, 80, 69});
    PreviewButton->setText(QCoreApplication::translate("MainForm", "Pre&view"));
    PreviewButton->setIcon(PreviewPicture());
    PreviewButton->setIconSize({32, 32});
    PreviewButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    Label1 = new QLabel(QCoreApplication::translate("MainForm", "Rivarad for Linux"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(WindowFont(9));
    Label1->setForegroundRole(QPalette::Dark);
    Label1->setGeometry(4, 404, 116, 13);

    Label2 =
        MakeLabel(box, "Label2", QCoreApplication::translate("MainForm", "Sheet &number"), 24, 24);
    SpinEdit1 = new ValueEdit(1, 1, 99, box);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setGeometry(168, 19, 49, 22);

    UndoSet = MakeSpeedButton(box, "UndoSet", {232, 16, 49, 33});
    UndoSet->setIcon(ProhibitionPicture());
    UndoSet->setIconSize({24, 24});
    UndoSet->setToolTip(QCoreApplication::translate("MainForm", "Undo changes"));
    UndoSet->setEnabled(false);

    Label4 =
        MakeLabel(box, "Label4", QCoreApplication::translate("MainForm", "Column letters"), 24, 56);
    Label3 =
        MakeLabel(box, "Label3", QCoreApplication::translate("MainForm", "&first column"), 8, 80);
    Startcol = MakeEdit(box, "Startcol", {96, 76, 33, 21});
    Label5 =
        MakeLabel(box, "Label5", QCoreApplication::translate("MainForm", "&last column"), 136, 80);
    Fincol = MakeEdit(box, "Fincol", {240, 76, 33, 21});
    Label6 =
        MakeLabel(box, "Label6",
                  QCoreApplication::translate("MainForm", "Rows that bound the page"), 24, 112);
    Label7 =
        MakeLabel(box, "Label7", QCoreApplication::translate("MainForm", "first &row"), 8, 136);
    Startrow = MakeEdit(box, "Startrow", {96, 132, 33, 21});
    Label8 =
        MakeLabel(box, "Label8", QCoreApplication::translate("MainForm", "las&t row"), 136, 136);
    Finrow = MakeEdit(box, "Finrow", {240, 132, 33, 21});
    Label9 = MakeLabel(box, "Label9",
                       QCoreApplication::translate("MainForm", "first row of the table &header"), 8,
                       160);
    Tabstart = MakeEdit(box, "Tabstart", {192, 156, 33, 21});

    BitBtn1 = new PushButton(QCoreApplication::translate("MainForm", "&More settings"), box);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(16, 184, 273, 25);

    Label10 =
        MakeLabel(box, "Label10", QCoreApplication::translate("MainForm", "File &choice"), 8, 216);
    cbFActive = new QCheckBox(
        QCoreApplication::translate("MainForm", "File already open and &active"), box);
    cbFActive->setObjectName(QStringLiteral("cbFActive"));
    cbFActive->setGeometry(112, 216, 177, 17);

    // Beside the group box, under the buttons: what a print of the active workbook takes.
    ActiveBook = new QLabel(this);
    ActiveBook->setObjectName(QStringLiteral("ActiveBook"));
    ActiveBook->setGeometry(301, 160, 88, 120);
    ActiveBook->setWordWrap(true);
    ActiveBook->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ActiveBook->setTextFormat(Qt::PlainText);
    ActiveBook->hide();
}

void TMainForm::BuildFileChoice() {
    QWidget* box = GroupBox1;
    Dir = new QLabel(box);
    Dir->setObjectName(QStringLiteral("Dir"));
    QPalette navy = Dir->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Dir->setPalette(navy);
    Dir->move(8, 240);

    FileListBox1 = new ListBox(box);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(8, 256, 129, 105);
    // Several files may be chosen (Ctrl and Shift with a click): "Печать" prints them in turn.
    FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    DirectoryListBox1 = new ListBox(box);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(144, 256, 137, 105);

    Edit1 = MakeEdit(box, "Edit1", {8, 368, 129, 21});
    Edit1->setText(QString::fromLatin1(kMask));

    DriveComboBox1 = new QComboBox(box);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(144, 368, 137, 19);
    drives_ = MountedDrives();
    DriveComboBox1->addItems(drives_);

    // Start in the working directory; one that cannot be read shows empty lists.
    directory_ = QDir::currentPath();
    try {
        ChangeDirectory(directory_);
    } catch (const std::exception&) {
        Dir->setText(ShortenedPath(directory_, Dir->fontMetrics(), kDirWidth));
        Dir->adjustSize();
        ShowDriveOfDirectory();
    }
}

// The names a screen reader says for the controls: the label beside a control names it (and
// gives the label's mnemonic its target); the controls without one are named here. Without
// either, Qt would name them all after the group box. A combo box is the exception: on Linux
// Qt reads out its current item as its name and takes what it is for from a label only, so the
// drive choice gets a label that is never shown.
void TMainForm::NameControls() {
    Label2->setBuddy(SpinEdit1);
    Label3->setBuddy(Startcol);
    Label5->setBuddy(Fincol);
    Label7->setBuddy(Startrow);
    Label8->setBuddy(Finrow);
    Label9->setBuddy(Tabstart);
    Label10->setBuddy(FileListBox1);
    UndoSet->setAccessibleName(UndoSet->toolTip());
    FileListBox1->setAccessibleName(tr("Workbook files"));
    DirectoryListBox1->setAccessibleName(tr("Folders"));
    Edit1->setAccessibleName(tr("File name"));
    auto* driveLabel = new QLabel(tr("Drive"), GroupBox1);
    driveLabel->setObjectName(QStringLiteral("DriveLabel"));
    driveLabel->setBuddy(DriveComboBox1);
    driveLabel->hide();
}

void TMainForm::SetTabOrder() {
    QWidget* order[] = {FileListBox1, DirectoryListBox1, Edit1,  SpinEdit1, Startcol,
                        Fincol,       Startrow,          Finrow, Tabstart,  DriveComboBox1,
                        BitBtn1,      cbFActive};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// The keyboard prints: Return (see keyPressEvent) and Ctrl+P print, Ctrl+Shift+P and F5 show
// the preview, Alt+Backspace is the undo button; the captions carry their Alt+letter.
void TMainForm::BindKeys() {
    const auto bind = [this](const QKeySequence& keys, QToolButton* button) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled()) {
                button->click();
            }
        });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_P), SpeedButton2);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), PreviewButton);
    bind(QKeySequence(Qt::Key_F5), PreviewButton);
    bind(QKeySequence(Qt::ALT | Qt::Key_Backspace), UndoSet);
    // A button with the focus takes Return itself, as in a dialog.
    BitBtn1->setAutoDefault(true);
}

// "Печать" is the window's default button: Return prints wherever no control takes the key
// for itself (the folder list opens the folder, a button with the focus clicks).
void TMainForm::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        focusWidget() != DirectoryListBox1) {
        SpeedButton2->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::BindHandlers() {
    connect(SpeedButton2, &QToolButton::clicked, this, &TMainForm::btnDataClick);
    connect(SpinEdit1, &ValueEdit::textChanged, this, &TMainForm::SpinEdit1Change);
    for (QLineEdit* edit : {Startcol, Fincol, Startrow, Finrow, Tabstart}) {
        connect(edit, &QLineEdit::textChanged, this, &TMainForm::StartcolChange);
    }
    connect(PreviewButton, &QToolButton::clicked, this, &TMainForm::PreviewClick);
    connect(UndoSet, &QToolButton::clicked, this, &TMainForm::UndoSetClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TMainForm::BitBtn1Click);
    connect(DirectoryListBox1, &QListWidget::itemActivated, this, &TMainForm::DirectoryEntered);
    connect(DriveComboBox1, &QComboBox::activated, this, &TMainForm::DriveChosen);
    connect(FileListBox1, &QListWidget::itemSelectionChanged, this, &TMainForm::FileSelected);
    connect(cbFActive, &QCheckBox::toggled, this, &TMainForm::ShowActiveBook);
    // A name typed while several files are selected is the one to print.
    connect(Edit1, &QLineEdit::textEdited, this, [this] {
        if (FileListBox1->selectedItems().size() > 1) {
            FileListBox1->clearSelection();
        }
    });
}

// With the tick set, the title and sheet of the workbook a print would take, or that there is
// none; without it, nothing. The office is asked only when it answers on the pipe, with a short
// limit for every call, and never while a print uses it.
void TMainForm::ShowActiveBook() {
    if (!cbFActive->isChecked() || !parts_.activeBook) {
        ActiveBook->hide();
        return;
    }
    if (printing_) {
        return;
    }
    const std::optional<ActiveBookName> book = parts_.activeBook();
    if (book && !book->title.empty()) {
        ActiveBook->setText(
            tr("To be printed: %1, sheet %2")
                .arg(QString::fromStdString(book->title), QString::fromStdString(book->sheet)));
    } else {
        ActiveBook->setText(tr("No workbook is open"));
    }
    ActiveBook->show();
}

// The range edits hold their widest values whole ("XFD", "1048576") at the window's font: each is
// as wide as that needs, the label after it moves along, and when a line needs more room than
// the group box has, the group box, the buttons beside it and the window grow by as much.
void TMainForm::FitRangeEdits() {
    const int columns = 33;  // the edits' width as the window was laid out
    QStringList widestColumns;
    for (const char* text : kWidestColumns) {
        widestColumns << QString::fromLatin1(text);
    }
    const QStringList widestRow = {QString::fromLatin1(kWidestRow)};
    Label3->move(8, Label3->y());
    Label7->move(8, Label7->y());
    Label9->move(8, Label9->y());
    const int right = std::max(
        {LayOutLine({{Label3, Startcol, 76}, {Label5, Fincol, 76}}, widestColumns, columns),
         LayOutLine({{Label7, Startrow, 132}, {Label8, Finrow, 132}}, widestRow, columns),
         LayOutLine({{Label9, Tabstart, 156}}, widestRow, columns)});
    const int grown = std::max(0, right + kRightRoom - kGroupWidth);
    GroupBox1->resize(kGroupWidth + grown, GroupBox1->height());
    BitBtn1->resize(kGroupWidth - BitBtn1->x() - 8 + grown, BitBtn1->height());
    const int column = kGroupWidth + 8 + grown;  // the buttons beside the group box
    SpeedButton2->move(column, SpeedButton2->y());
    PreviewButton->move(column, PreviewButton->y());
    ActiveBook->move(column - 4, ActiveBook->y());
    resize(kClientWidth + grown, height());
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && GroupBox1 != nullptr) {
        FitRangeEdits();
    }
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ShowActiveBook();
    }
}

// ---- The file choice ----

void TMainForm::ChangeDirectory(const QString& directory) {
    const QString path = QDir::cleanPath(QDir(directory).absolutePath());
    // Read everything first, so that a failure leaves the controls as they were.
    const QStringList files = WorkbookFiles(path);
    const QStringList subdirectories = Subdirectories(path);

    directory_ = path;
    DirectoryListBox1->clear();
    const QStringList fromRoot = PathFromRoot(path);
    for (int level = 0; level < fromRoot.size(); ++level) {
        const QString name = level == 0 ? QStringLiteral("/") : QDir(fromRoot[level]).dirName();
        auto* item = new QListWidgetItem(QString(level * 2, ' ') + name, DirectoryListBox1);
        item->setData(kPathRole, fromRoot[level]);
    }
    DirectoryListBox1->setCurrentRow(fromRoot.size() - 1);
    const QString indent(fromRoot.size() * 2, ' ');
    for (const QString& name : subdirectories) {
        auto* item = new QListWidgetItem(indent + name, DirectoryListBox1);
        item->setData(kPathRole, QDir(path).filePath(name));
    }

    FileListBox1->clear();
    FileListBox1->addItems(files);
    Edit1->setText(QString::fromLatin1(kMask));
    Dir->setText(ShortenedPath(path, Dir->fontMetrics(), kDirWidth));
    Dir->adjustSize();
    ShowDriveOfDirectory();
}

void TMainForm::ShowDriveOfDirectory() {
    const QSignalBlocker quiet(DriveComboBox1);
    DriveComboBox1->setCurrentIndex(DriveComboBox1->findText(DriveOf(directory_, drives_)));
}

void TMainForm::DirectoryEntered(QListWidgetItem* item) {
    const QString path = item->data(kPathRole).toString();
    RunHandler([&] { ChangeDirectory(path); });
}

void TMainForm::DriveChosen(int index) {
    const QString drive = DriveComboBox1->itemText(index);
    RunHandler([&] { ChangeDirectory(drive); });
    ShowDriveOfDirectory();
}

void TMainForm::FileSelected() {
    const QStringList selected = SelectedFileNames();
    if (!selected.isEmpty()) {
        Edit1->setText(selected.first());
        Edit1->selectAll();
    }
}

QStringList TMainForm::SelectedFileNames() const {
    QStringList names;
    for (int row = 0; row < FileListBox1->count(); ++row) {
        if (FileListBox1->item(row)->isSelected()) {
            names.append(FileListBox1->item(row)->text());
        }
    }
    return names;
}

// A full path typed into the file name edit is taken as typed; a name is one of the current
// directory.
std::string TMainForm::WorkbookPath() const {
    const QString name = Edit1->text();
    if (name.startsWith(u'/')) {
        return name.toStdString();
    }
    return (directory_ + '/' + name).toStdString();
}

// A print from a file needs a file: the mask "*.xls" or nothing in the file name edit names
// none, and the user is told how to choose one.
void TMainForm::CheckWorkbookChosen() const {
    if (cbFActive->isChecked()) {
        return;
    }
    const QString name = Edit1->text().trimmed();
    if (name.isEmpty() || name.contains(u'*') || name.contains(u'?')) {
        throw std::runtime_error(
            tr("No workbook is chosen: choose a file in the file list or type its name, or tick "
               "\"%1\"")
                .arg(WithoutMnemonic(cbFActive->text()))
                .toStdString());
    }
}

std::vector<std::string> TMainForm::WorkbookPaths() const {
    const QStringList selected = SelectedFileNames();
    if (cbFActive->isChecked() || selected.size() < 2) {
        return {WorkbookPath()};
    }
    std::vector<std::string> paths;
    for (const QString& name : selected) {
        paths.push_back((directory_ + '/' + name).toStdString());
    }
    return paths;
}

// ---- Handlers ----

// What a print reads from the window at the moment of the click.
PrintRequest TMainForm::Request() const {
    CheckWorkbookChosen();
    PrintRequest request;
    request.range = RangeOf(store_.CurrentProfile());
    request.lists = store_.CurrentLists();
    request.page = store_.CurrentPageValues();
    request.printActive = cbFActive->isChecked();
    request.workbookPath = WorkbookPath();
    return request;
}

void TMainForm::btnDataClick() {
    if (!CommitShownValues()) {
        return;
    }
    RunHandler([this] {
        const PrintRequest request = Request();
        const std::vector<std::string> paths = WorkbookPaths();
        PrintProgressDialog progress(this);
        progress.SetRowsInRange(RowsInRange(request.range));
        if (paths.size() > 1) {
            QStringList names;
            for (const std::string& path : paths) {
                names.append(QFileInfo(QString::fromStdString(path)).fileName());
            }
            progress.MakeRoomForWorkbooks(names);
        }
        const auto toFront = progress.OnWindowThread([this] {
            ComeToFront();
            // The window manager minimizes the office's window in its own time and may then
            // hand the focus on to another window: ask for the front once more after that.
            QTimer::singleShot(kFrontAgainMs, this, [this] { ComeToFront(); });
        });
        printing_ = true;
        const auto done = qScopeGuard([this] { printing_ = false; });
        printNotices_.clear();
        progress.Run([&](const PrintProgress& watchers) {
            PrintProgress all = watchers;
            all.bringToFront = toFront;
            all.charactersMissing = [this](MissingCount count, int oem) {
                printNotices_.push_back(MissingCharactersMessage(count, oem));
            };
            if (paths.size() < 2) {
                print_.Run(request, all);
                return;
            }
            PrintSeveral(paths, request, progress, all);
        });
        ShowPrintNotices();
    });
    ShowActiveBook();
}

// The window in front; a dialog it shows modally (the progress of a print that goes on) in front
// of it with the focus, so that the keys reach the dialog and not the window it blocks.
void TMainForm::ComeToFront() {
    raise();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    activateWindow();
}

// Each file a print of its own, one after the other, on the print's thread; the failures are
// shown together at the end, each naming its file, and "Отмена" ends the whole run.
void TMainForm::PrintSeveral(const std::vector<std::string>& paths, const PrintRequest& request,
                             PrintProgressDialog& progress, const PrintProgress& watchers) {
    std::string failures;
    WorkbookRunWatchers run;
    std::string current;
    PrintProgress each = watchers;
    each.charactersMissing = [this, &current](MissingCount count, int oem) {
        printNotices_.push_back(NamingWorkbook(current, MissingCharactersMessage(count, oem)));
    };
    run.starting = [&](int number, const std::string& path) {
        current = path;
        progress.StartWorkbook(number, static_cast<int>(paths.size()),
                               QFileInfo(QString::fromStdString(path)).fileName());
    };
    run.failed = [&](int number, const std::string& message) {
        const std::string& path = paths[static_cast<std::size_t>(number) - 1];
        failures += (failures.empty() ? "" : "\n") +
                    WithFullStop(NamingWorkbook(path, ReadableMessage(message).toStdString()));
    };
    const int failed = PrintWorkbooks(print_, request, paths, each, run);
    if (failed > 0) {
        for (const std::string& notice : printNotices_) {
            failures += "\n" + WithFullStop(notice);
        }
        printNotices_.clear();
        const int count = static_cast<int>(paths.size());
        throw std::runtime_error(tr("%1 of %2 workbooks printed; not printed:")
                                     .arg(count - failed)
                                     .arg(count)
                                     .toStdString() +
                                 "\n" + failures);
    }
}

// The notices of the prints that were done, one box for all of them.
void TMainForm::ShowPrintNotices() {
    QString text;
    for (const std::string& notice : printNotices_) {
        text += (text.isEmpty() ? "" : "\n") + QString::fromStdString(WithFullStop(notice));
    }
    printNotices_.clear();
    if (!text.isEmpty()) {
        ShowNotice(text);
    }
}

// The print with the preview's printer: the preview window opens with the first line laid out
// and shows the lines as they come. Only the main window waits for the print meanwhile.
void TMainForm::PreviewClick() {
    if (!CommitShownValues()) {
        return;
    }
    RunHandler([this] {
        const PrintRequest request = Request();
        const CodePages pages = parts_.text.codePages != nullptr ? parts_.text.codePages->pages()
                                                                 : CodePagesFromEnvironment();
        PreviewSource source{pages.oem, request.page.printer, request.page.setup};
        previewLines_->Clear();
        previewPrinter_.Reset();
        previewBegun_ = false;
        if (previewWindow_ != nullptr) {
            OpenPreview(source);  // an open preview shows the new lines as they come
        }
        PrintProgressDialog progress(this, PrintProgressDialog::Purpose::Preview);
        progress.setWindowModality(Qt::WindowModal);
        progress.SetRowsInRange(RowsInRange(request.range));
        printing_ = true;
        const auto done = qScopeGuard([this] { printing_ = false; });
        const auto opened = std::make_shared<std::atomic<bool>>(false);
        const auto open = progress.OnWindowThread([this, &source, &progress] {
            OpenPreview(source);
            progress.raise();  // the count and "Отмена" stay in view
        });
        const auto codePageKnown = progress.OnWindowThread([this, &source] {
            if (previewBegun_) {
                previewWindow_->Begin(source);
            }
        });
        std::string missing;
        try {
            progress.Run([&](const PrintProgress& watchers) {
                PrintProgress all = watchers;
                // Told before the first line: a window already open shows the lines in the
                // print's code page from the start.
                all.codePageChosen = [&source, codePageKnown](int oem) {
                    if (oem != source.oemCodePage) {
                        source.oemCodePage = oem;
                        codePageKnown();
                    }
                };
                all.charactersMissing = [&missing](MissingCount count, int oem) {
                    missing = MissingCharactersMessage(count, oem);
                };
                all.bringToFront = progress.OnWindowThread([this] { ComeToFront(); });
                // The window opens with the first row's line: a print that fails before it
                // (no workbook, say) opens none.
                all.lineWritten = [this, opened, &open](std::string_view line) {
                    previewLines_->AppendLine(line);
                    if (previewLines_->Count() > 1 && !opened->exchange(true)) {
                        open();
                    }
                };
                preview_.Run(request, all);
            });
        } catch (...) {
            if (previewBegun_) {
                previewWindow_->Finish(false);
            }
            throw;
        }
        OpenPreview(source);
        previewWindow_->ShowMissing(QString::fromStdString(missing));
        previewWindow_->Finish(true);
        previewWindow_->ShowInFront();
    });
}

// The preview window for a print that has begun, made at the first preview and kept.
void TMainForm::OpenPreview(const PreviewSource& source) {
    if (previewWindow_ == nullptr) {
        previewWindow_ = new PreviewWindow(previewLines_, this);
        PlacePreview();
    }
    if (!previewBegun_) {
        previewBegun_ = true;
        previewWindow_->Begin(source);
    }
    previewWindow_->ShowInFront();
}

// At its first showing, over the main window rather than where the window manager would put
// it, and on the screen; later showings keep the place it was closed at.
void TMainForm::PlacePreview() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    const QSize outer = ExpectedFrame(*previewWindow_, this).size();
    previewWindow_->move(PlacedOver(outer, frameGeometry(), screen->availableGeometry()));
}

// A refused value is named, but the focus stays in the sheet number being typed.
void TMainForm::SpinEdit1Change() {
    RunNamingRefused([this] { store_.SwitchSheet(); }, false);
}

void TMainForm::StartcolChange() {
    RunHandler([this] { store_.RangeEdited(); });
}

void TMainForm::UndoSetClick() {
    RunHandler([this] { store_.ReloadProfile(); });
}

void TMainForm::BitBtn1Click() {
    bool saved = false;
    RunNamingRefused([&] {
        store_.SaveProfile();
        saved = true;
    });
    if (saved) {
        RunHandler([this] { CreateSettingsDialog()->exec(); });
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    bool saved = false;
    RunNamingRefused([&] {
        try {
            store_.SaveProfile();
        } catch (const RegistryWriteError& unsaved) {
            // The file cannot take the settings (a full disk): the window closes all the same,
            // saying what was not saved; a value the user can mend keeps it open.
            ShowErrorBox(unsaved.what() +
                         Tr("MainForm", "\nThe settings of this sheet were not saved."));
        }
        saved = true;
    });
    if (!saved) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

// The values shown are what prints: they are checked and stored first, as a save would; a
// refused one is named and its control given the focus, and nothing prints.
bool TMainForm::CommitShownValues() {
    bool committed = false;
    RunNamingRefused([&] {
        store_.CommitProfile();
        committed = true;
    });
    return committed;
}

void TMainForm::RunNamingRefused(const std::function<void()>& handler, bool focusRefused) {
    try {
        handler();
    } catch (const RefusedValue& refused) {
        ShowRefused(refused, focusRefused);
    } catch (const std::exception& failure) {
        ShowErrorBox(failure.what());
    }
}

QString TMainForm::RangeCaption(RangeEdit edit) const {
    return CaptionOf(*Edit(edit));
}

// A refused range edit is named by its label and takes the focus, its text selected; a value
// of the settings dialog is named as the dialog names it (its page, item or label).
void TMainForm::ShowRefused(const RefusedValue& refused, bool focus) {
    if (refused.Where().kind != ValuePlace::Kind::Range) {
        ShowErrorBox(CreateSettingsDialog()->RefusalText(refused).toStdString());
        return;
    }
    QLineEdit* edit = Edit(refused.Where().edit);
    ShowErrorBox(NamingField(CaptionOf(*edit), refused.what()).toStdString());
    if (!focus) {
        return;
    }
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        move(CentredOnScreen(*this, nullptr));
        // The focus starts where the tab order does, with its mark shown from the start.
        setAttribute(Qt::WA_KeyboardFocusChange);
        FileListBox1->setFocus(Qt::TabFocusReason);
    }
}

// ---- The profile store's controls ----

QLineEdit* TMainForm::Edit(RangeEdit edit) const {
    switch (edit) {
        case RangeEdit::Startcol:
            return Startcol;
        case RangeEdit::Fincol:
            return Fincol;
        case RangeEdit::Startrow:
            return Startrow;
        case RangeEdit::Finrow:
            return Finrow;
        case RangeEdit::Tabstart:
            return Tabstart;
    }
    return Startcol;
}

std::string TMainForm::RangeText(RangeEdit edit) const {
    return Edit(edit)->text().toStdString();
}

void TMainForm::SetRangeText(RangeEdit edit, const std::string& text) {
    Edit(edit)->setText(QString::fromStdString(text));
}

std::vector<std::string> TMainForm::ListItems(WorkingList list) const {
    return PSettings != nullptr ? PSettings->Items(list) : std::vector<std::string>{};
}

void TMainForm::SetListItems(WorkingList list, const std::vector<std::string>& items) {
    CreateSettingsDialog()->SetItems(list, items);
}

std::string TMainForm::PageText(PageControl control) const {
    if (PSettings == nullptr) {
        return MemoryProfileControls().PageText(control);
    }
    return PSettings->PageText(control);
}

void TMainForm::SetPageText(PageControl control, const std::string& text) {
    CreateSettingsDialog()->SetPageText(control, text);
}

bool TMainForm::UndoEnabled() const {
    return UndoSet->isEnabled();
}

void TMainForm::SetUndoEnabled(bool enabled) {
    UndoSet->setEnabled(enabled);
}

std::string TMainForm::SheetNumberText() const {
    return SpinEdit1->Text().toStdString();
}

QString TMainForm::FileName() const {
    return Edit1->text();
}

void TMainForm::ChooseFileName(const QString& name) {
    const QList<QListWidgetItem*> listed = FileListBox1->findItems(name, Qt::MatchExactly);
    if (!listed.isEmpty()) {
        FileListBox1->setCurrentItem(listed.first());
    }
    Edit1->setText(name);
}

bool TMainForm::FileActive() const {
    return cbFActive->isChecked();
}

void TMainForm::SetFileActive(bool active) {
    cbFActive->setChecked(active);
}

void TMainForm::SetSheetNumber(int sheet) {
    SpinEdit1->SetText(QString::number(sheet));
}

}  // namespace rivarad
