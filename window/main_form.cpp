#include "main_form.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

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
    NameControls();
    SetTabOrder();
    BindHandlers();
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
    SpeedButton2->setText(QCoreApplication::translate("MainForm", "Print"));
    SpeedButton2->setIcon(PrinterPicture());
    SpeedButton2->setIconSize({32, 32});
    SpeedButton2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    PreviewButton = MakeSpeedButton(this, "PreviewButton", {305, 80, 80, 69});
    PreviewButton->setText(QCoreApplication::translate("MainForm", "Preview"));
    PreviewButton->setIcon(PreviewPicture());
    PreviewButton->setIconSize({32, 32});
    PreviewButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    Label1 = new QLabel(QCoreApplication::translate("MainForm", "Rivarad for Linux"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(WindowFont(9));
    Label1->setForegroundRole(QPalette::Dark);
    Label1->setGeometry(4, 404, 116, 13);

    Label2 =
        MakeLabel(box, "Label2", QCoreApplication::translate("MainForm", "Sheet number"), 24, 24);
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
        MakeLabel(box, "Label3", QCoreApplication::translate("MainForm", "first column"), 8, 80);
    Startcol = MakeEdit(box, "Startcol", {96, 76, 33, 21});
    Label5 =
        MakeLabel(box, "Label5", QCoreApplication::translate("MainForm", "last column"), 136, 80);
    Fincol = MakeEdit(box, "Fincol", {240, 76, 33, 21});
    Label6 =
        MakeLabel(box, "Label6",
                  QCoreApplication::translate("MainForm", "Rows that bound the page"), 24, 112);
    Label7 = MakeLabel(box, "Label7", QCoreApplication::translate("MainForm", "first row"), 8, 136);
    Startrow = MakeEdit(box, "Startrow", {96, 132, 33, 21});
    Label8 =
        MakeLabel(box, "Label8", QCoreApplication::translate("MainForm", "last row"), 136, 136);
    Finrow = MakeEdit(box, "Finrow", {240, 132, 33, 21});
    Label9 =
        MakeLabel(box, "Label9",
                  QCoreApplication::translate("MainForm", "first row of the table header"), 8, 160);
    Tabstart = MakeEdit(box, "Tabstart", {192, 156, 33, 21});

    BitBtn1 = new PushButton(QCoreApplication::translate("MainForm", "More settings"), box);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(16, 184, 273, 25);

    Label10 =
        MakeLabel(box, "Label10", QCoreApplication::translate("MainForm", "File choice"), 8, 216);
    cbFActive =
        new QCheckBox(QCoreApplication::translate("MainForm", "File already open and active"), box);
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

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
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

std::string TMainForm::WorkbookPath() const {
    return (directory_ + '/' + Edit1->text()).toStdString();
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
    PrintRequest request;
    request.range = RangeOf(store_.CurrentProfile());
    request.lists = store_.CurrentLists();
    request.page = store_.CurrentPageValues();
    request.printActive = cbFActive->isChecked();
    request.workbookPath = WorkbookPath();
    return request;
}

void TMainForm::btnDataClick() {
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
            raise();
            activateWindow();
            // The window manager minimizes the office's window in its own time and may then
            // hand the focus on to another window: ask for the front once more after that.
            QTimer::singleShot(kFrontAgainMs, this, [this] {
                raise();
                activateWindow();
            });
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
    PrintWorkbooks(print_, request, paths, each, run);
    if (!failures.empty()) {
        for (const std::string& notice : printNotices_) {
            failures += "\n" + WithFullStop(notice);
        }
        printNotices_.clear();
        throw std::runtime_error(failures);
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
        PrintProgressDialog progress(this);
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
                all.bringToFront = progress.OnWindowThread([this] { raise(); });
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

void TMainForm::SpinEdit1Change() {
    RunHandler([this] { store_.SwitchSheet(); });
}

void TMainForm::StartcolChange() {
    RunHandler([this] { store_.RangeEdited(); });
}

void TMainForm::UndoSetClick() {
    RunHandler([this] { store_.ReloadProfile(); });
}

void TMainForm::BitBtn1Click() {
    RunHandler([this] {
        store_.SaveProfile();
        CreateSettingsDialog()->exec();
    });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    try {
        store_.SaveProfile();
    } catch (const RegistryWriteError& unsaved) {
        // The file cannot take the settings (a full disk): the window closes all the same,
        // saying what was not saved; a value the user can mend keeps it open.
        ShowErrorBox(unsaved.what() +
                     Tr("MainForm", "\nThe settings of this sheet were not saved."));
    } catch (const std::exception& failure) {
        event->ignore();
        ShowErrorBox(failure.what());
        return;
    }
    event->accept();
    QCoreApplication::quit();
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
