#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "preview_window.h"
#include "print_command.h"
#include "profile_controls.h"
#include "profile_store.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace rivarad {

class ValueEdit;

class PreviewWindow;
class PrintProgressDialog;
class TPSettings;

// What the main window is built on; the real program passes the office, CUPS and the user's
// files, tests pass an in-memory spreadsheet, a recording printer and temporary files.
struct MainFormParts {
    PrintCommand::AppFactory makeApp;
    RawPrinter* printer = nullptr;
    std::string registryPath;
    std::string printFilePath;
    TextContext text;
    // The printers the settings dialog offers; the CUPS destinations when empty.
    std::function<std::vector<std::string>()> printerNames;
    // The workbook and sheet a print of the active workbook would take, asked of an office
    // that answers (never one started for it); nothing when none answers. Empty: not asked.
    std::function<std::optional<ActiveBookName>()> activeBook;
    // The code page a printer prints with by its own setting (PrinterCodePage); empty: none.
    PrintCommand::PrinterCodePages printerCodePages;
};

// MainForm: the range of the current sheet profile, the file choice and the print button.
// Its range edits, undo button and sheet number are the profile store's controls; the working
// lists are those of the settings dialog.
class TMainForm : public QWidget, public ProfileControls {
    Q_OBJECT
  public:
    explicit TMainForm(MainFormParts parts, QWidget* parent = nullptr);
    ~TMainForm() override;

    // PSettings, created hidden after the main window and owned by it.
    TPSettings* CreateSettingsDialog();
    TPSettings* Settings() const { return PSettings; }
    // Opens the profile of sheet 1 and fills the controls; failures reach the caller.
    void LoadInitialProfile();

    ProfileStore& Store() { return store_; }
    PrintCommand& Printing() { return print_; }
    // The current directory of the file list and the workbook path the print would use.
    QString Directory() const { return directory_; }
    std::string WorkbookPath() const;
    // The workbooks "Печать" prints: the files selected in the file list, in its order, when
    // several are; else the one of WorkbookPath.
    std::vector<std::string> WorkbookPaths() const;
    // Makes a directory current in all the file controls; throws when it cannot be read.
    void ChangeDirectory(const QString& directory);

    // ProfileControls over the real widgets.
    std::string RangeText(RangeEdit edit) const override;
    void SetRangeText(RangeEdit edit, const std::string& text) override;
    std::vector<std::string> ListItems(WorkingList list) const override;
    void SetListItems(WorkingList list, const std::vector<std::string>& items) override;
    std::string PageText(PageControl control) const override;
    void SetPageText(PageControl control, const std::string& text) override;
    bool UndoEnabled() const override;
    void SetUndoEnabled(bool enabled) override;
    std::string SheetNumberText() const override;

    // The file name edit, the tick and the sheet number, as the command line sets them.
    QString FileName() const;
    // Selects the file in the file list when it is listed and puts its name in the edit.
    void ChooseFileName(const QString& name);
    bool FileActive() const;
    void SetFileActive(bool active);
    void SetSheetNumber(int sheet);
    // What the label of a range edit says, for a message that names it.
    QString RangeCaption(RangeEdit edit) const;
    // The preview window, made on the first preview and kept for the next ones.
    PreviewWindow* Preview() const { return previewWindow_; }

  private:
    // The controls, named as their objectName.
    QLabel* Label1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QListWidget* DirectoryListBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    ValueEdit* SpinEdit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLineEdit* Startcol = nullptr;
    QLineEdit* Fincol = nullptr;
    QLineEdit* Startrow = nullptr;
    QLineEdit* Finrow = nullptr;
    QLineEdit* Tabstart = nullptr;
    QLabel* Dir = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QToolButton* UndoSet = nullptr;
    QCheckBox* cbFActive = nullptr;
    QToolButton* PreviewButton = nullptr;
    QLabel* ActiveBook = nullptr;

  public slots:
    void btnDataClick();
    void SpinEdit1Change();
    void StartcolChange();
    void UndoSetClick();
    void BitBtn1Click();
    // The print as far as the finished print file, its lines shown instead of printed.
    void PreviewClick();

  protected:
    // FormClose: the profile is saved; the window stays open when the save fails.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Coming to the front asks the office again what a print of the active workbook takes.
    void changeEvent(QEvent* event) override;

  private:
    void BuildControls();
    void BuildFileChoice();
    void FitRangeEdits();
    void NameControls();
    void SetTabOrder();
    void BindHandlers();
    void BindKeys();
    QLineEdit* Edit(RangeEdit edit) const;
    void DirectoryEntered(QListWidgetItem* item);
    void DriveChosen(int index);
    void FileSelected();
    void ShowDriveOfDirectory();
    void PlacePreview();
    void ComeToFront();
    void OpenPreview(const PreviewSource& source);
    void CheckWorkbookChosen() const;
    PrintRequest Request() const;
    void ShowActiveBook();
    QStringList SelectedFileNames() const;
    bool CommitShownValues();
    // Runs a handler; a refused value is named and its control focused, any other failure
    // is shown in the error box.
    void RunNamingRefused(const std::function<void()>& handler, bool focusRefused = true);
    void ShowRefused(const RefusedValue& refused, bool focus);
    void ShowPrintNotices();
    void PrintSeveral(const std::vector<std::string>& paths, const PrintRequest& request,
                      PrintProgressDialog& progress, const PrintProgress& watchers);

    MainFormParts parts_;
    ProfileStore store_;
    PrintCommand print_;
    // The notices of the prints of one click ("?" for missing characters), told at its end.
    std::vector<std::string> printNotices_;
    std::shared_ptr<PreviewLines> previewLines_;
    PreviewPrinter previewPrinter_;
    PrintCommand preview_;
    bool previewBegun_ = false;  // the preview window shows the print that runs
    PreviewWindow* previewWindow_ = nullptr;
    TPSettings* PSettings = nullptr;
    QString directory_;
    QStringList drives_;
    bool centred_ = false;
    bool printing_ = false;  // no office is asked anything else meanwhile
};

}  // namespace rivarad
