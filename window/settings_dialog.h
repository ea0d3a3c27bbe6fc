#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "profile_controls.h"
#include "window_place.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace rivarad {

class ProfileStore;
class ValueEdit;

// PSettings: the layout settings dialog. Its lists are the working lists of the profile; its
// last page holds the page values (page length, repeated rows, setup string, printer).
class TPSettings : public QDialog {
    Q_OBJECT
  public:
    // The names of the printers to choose from, looked up whenever the dialog is shown.
    using DestinationList = std::function<std::vector<std::string>()>;

    TPSettings(ProfileStore& store, QWidget* parent = nullptr, DestinationList destinations = {});

    std::vector<std::string> Items(WorkingList list) const;
    void SetItems(WorkingList list, const std::vector<std::string>& items);
    std::string PageText(PageControl control) const;
    // Shows a page value; a printer that is not among the destinations is added to the list,
    // so that its name is kept.
    void SetPageText(PageControl control, const std::string& text);
    // The message of a refused value, naming its field.
    QString RefusalText(const RefusedValue& refused) const;
    // Fills the printer list anew, keeping the chosen printer.
    void RefreshPrinters();

  private:
    // Page controls and lists, named as their objectName.
    QTabWidget* PageControl1 = nullptr;
    QListWidget* ColsWidth = nullptr;
    QListWidget* HorLines = nullptr;
    QListWidget* HorSpaces = nullptr;
    QListWidget* Commas = nullptr;
    ValueEdit* ColWidth = nullptr;
    ValueEdit* LineIndex = nullptr;
    ValueEdit* SpaceIndex = nullptr;
    ValueEdit* CommaValue = nullptr;
    QToolButton* AddCol = nullptr;
    QToolButton* RemoveCol = nullptr;
    QToolButton* SetWidth = nullptr;
    QToolButton* AddLine = nullptr;
    QToolButton* RemoveLine = nullptr;
    QToolButton* SetLine = nullptr;
    QToolButton* AddSpace = nullptr;
    QToolButton* RemoveSpace = nullptr;
    QToolButton* SetSpace = nullptr;
    QToolButton* AddComma = nullptr;
    QToolButton* RemoveComma = nullptr;
    QToolButton* SetComma = nullptr;
    ValueEdit* PageLength = nullptr;
    ValueEdit* RepeatIndex = nullptr;
    QListWidget* RepeatRows = nullptr;
    QToolButton* AddRepeat = nullptr;
    QToolButton* RemoveRepeat = nullptr;
    QToolButton* SetRepeat = nullptr;
    QComboBox* SetupPreset = nullptr;
    QLineEdit* Setup = nullptr;
    QComboBox* Printer = nullptr;
    QComboBox* CodePage = nullptr;
    QWidget* PrintPage = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

  public slots:
    void AddColClick();
    void RemoveColClick();
    void SetWidthClick();
    void AddLineClick();
    void RemoveLineClick();
    void SetLineClick();
    void AddSpaceClick();
    void RemoveSpaceClick();
    void SetSpaceClick();
    void AddCommaClick();
    void RemoveCommaClick();
    void SetCommaClick();
    void AddRepeatClick();
    void RemoveRepeatClick();
    void SetRepeatClick();
    void SetupPresetChange(int index);
    void OKBtnClick();
    void CancelBtnClick();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct PageLayout;
    struct PageControls {
        ValueEdit* value;
        QListWidget* list;
        QToolButton* add;
        QToolButton* remove;
        QToolButton* set;
    };
    PageControls BuildPage(const PageLayout& layout);
    void BuildPrintPage();
    void NameControls();
    void ShowPresetOfSetup();
    QListWidget* List(WorkingList list) const;
    int PageOf(const ValuePlace& place) const;
    QWidget* ControlOf(const ValuePlace& place) const;
    void ShowRefused(const RefusedValue& refused);

    ProfileStore& store_;
    DestinationList destinations_;
    KeptPlace place_;
};

}  // namespace rivarad
