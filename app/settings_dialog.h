/*
 * Edits the four layout lists, each through the same five controls: a value edit, a list, and
 * buttons to add, remove and set. BuildPage makes one such page from a PageLayout and hands its
 * controls back as PageControls. Items and SetItems carry a whole list out of or into the dialog
 * as strings, with the WorkingList value choosing which one.
 */
#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

#include "profile_controls.h"
#include "window_place.h"

class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace rivarad {

class ProfileStore;
class ValueEdit;

// PSettings: the layout settings dialog. Its four lists are the working lists of the profile.
class TPSettings : public QDialog {
    Q_OBJECT
  public:
    TPSettings(ProfileStore& store, QWidget* parent = nullptr);

    std::vector<std::string> Items(WorkingList list) const;
    void SetItems(WorkingList list, const std::vector<std::string>& items);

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
    void OKBtnClick();
    void CancelBtnClick();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // Only declared here, which is enough for BuildPage to take it by reference; code that fills
    // one in needs the full definition.
    struct PageLayout;
    // The controls of one page, in the roles the public members have: ColWidth, ColsWidth, AddCol,
    // RemoveCol and SetWidth form one such group.
    struct PageControls {
        ValueEdit* value;
        QListWidget* list;
        QToolButton* add;
        QToolButton* remove;
        QToolButton* set;
    };
    PageControls BuildPage(const PageLayout& layout);
    QListWidget* List(WorkingList list) const;

    // Held by reference, so the store must outlive the dialog.
    ProfileStore& store_;
    KeptPlace place_;
};

}  // namespace rivarad
