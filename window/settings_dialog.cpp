#include "settings_dialog.h"

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "cups_printer.h"
#include "field_caption.h"
#include "focus_mark.h"
#include "main_form.h"
#include "message_box.h"
#include "page_setup.h"
#include "profile_store.h"
#include "row_layout.h"
#include "value_edit.h"
#include "window_font.h"
#include "window_place.h"

namespace rivarad {

// Where a page puts its label, value control and list (pixels within the page).
struct TPSettings::PageLayout {
    const char* tab;
    const char* caption;
    QRect label;
    QRect value;
    int initial;
    QRect list;
    const char* valueName;
    const char* listName;
    const char* buttonNames[3];  // Add, Remove, Set
};

namespace {

const char* const kNothingSelectedColumns =
    QT_TRANSLATE_NOOP("SettingsDialog", "No columns selected!");
const char* const kNothingSelected = QT_TRANSLATE_NOOP("SettingsDialog", "Nothing selected!");
const char* const kDefaultPrinter = QT_TRANSLATE_NOOP("SettingsDialog", "Default");
const char* const kOwnSetup = QT_TRANSLATE_NOOP("SettingsDialog", "Own codes");
const char* const kLocaleCodePage =
    QT_TRANSLATE_NOOP("SettingsDialog", "The printer's own or the locale's");

// The OEM code pages a printer may print with, each with the script it serves.
struct CodePageChoice {
    int page;
    const char* caption;
};
const CodePageChoice kCodePageChoices[] = {
    {437, QT_TRANSLATE_NOOP("SettingsDialog", "437 United States")},
    {720, QT_TRANSLATE_NOOP("SettingsDialog", "720 Arabic")},
    {737, QT_TRANSLATE_NOOP("SettingsDialog", "737 Greek")},
    {775, QT_TRANSLATE_NOOP("SettingsDialog", "775 Baltic")},
    {850, QT_TRANSLATE_NOOP("SettingsDialog", "850 Western European")},
    {852, QT_TRANSLATE_NOOP("SettingsDialog", "852 Central European")},
    {857, QT_TRANSLATE_NOOP("SettingsDialog", "857 Turkish")},
    {862, QT_TRANSLATE_NOOP("SettingsDialog", "862 Hebrew")},
    {866, QT_TRANSLATE_NOOP("SettingsDialog", "866 Cyrillic")},
};

// A text of this dialog, marked with QT_TRANSLATE_NOOP where it is written, in the user's language.
QString Translated(const char* source) {
    return QCoreApplication::translate("SettingsDialog", source);
}
constexpr int kLastSheetRow = 1048576;

// List items are 13 pixels high.
class ItemHeight : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

// The selected rows in list order.
std::vector<int> SelectedRows(const QListWidget& list) {
    std::vector<int> rows;
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->isSelected()) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Add: before the first selected item, else at the end; the selection stays as it was.
void AddItem(QListWidget& list, const QString& text) {
    const std::vector<int> selected = SelectedRows(list);
    list.insertItem(selected.empty() ? list.count() : selected.front(), text);
}

// Remove or Set on every selected item or on the first only; with nothing selected, a notice.
enum class Which { Every, First };

bool CheckSelection(const QListWidget& list, const char* notice) {
    if (SelectedRows(list).empty()) {
        ShowNotice(Translated(notice));
        return false;
    }
    return true;
}

void RemoveItems(QListWidget& list, Which which, const char* notice) {
    if (!CheckSelection(list, notice)) {
        return;
    }
    std::vector<int> rows = SelectedRows(list);
    if (which == Which::First) {
        rows.resize(1);
    }
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        delete list.takeItem(*row);
    }
    if (which == Which::Every) {
        list.clearSelection();
    }
}

void SetItemTexts(QListWidget& list, Which which, const QString& text, const char* notice) {
    if (!CheckSelection(list, notice)) {
        return;
    }
    std::vector<int> rows = SelectedRows(list);
    if (which == Which::First) {
        rows.resize(1);
    }
    for (const int row : rows) {
        list.item(row)->setText(text);
        list.item(row)->setSelected(false);
    }
}

constexpr int kDialogFontPixels = 11;
constexpr int kTabBorder = 1;   // pixels of the raised edge
constexpr int kTabPadding = 3;  // pixels between the edge and the caption
constexpr int kBorder = 5;      // around the page control
// The page control's least width: the page "Страница" holds its controls side by side.
constexpr int kPageWidth = 353;

// Tabs drawn as buttons in one row at the dialog's font, never scrolled, elided or cut: the
// dialog is made as wide as the captions need.
class ButtonTabBar : public QTabBar {
  public:
    explicit ButtonTabBar(QWidget* parent) : QTabBar(parent) {
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
        setExpanding(false);
        setStyleSheet(QStringLiteral("QTabBar::tab { border: %1px outset #d4d0c8;"
                                     " background: #e4e2dc; padding: 2px %2px; margin: 0px; }"
                                     "QTabBar::tab:selected { border-style: inset;"
                                     " background: #cfccc4; }")
                          .arg(kTabBorder)
                          .arg(kTabPadding));
        setFont(WindowFont(kDialogFontPixels));
    }

    // The width of all tabs side by side.
    int TabsWidth() const {
        int width = 0;
        for (int index = 0; index < count(); ++index) {
            width += tabSizeHint(index).width();
        }
        return width;
    }

  protected:
    QSize tabSizeHint(int index) const override {
        const int frame = 2 * (kTabBorder + kTabPadding);
        return {fontMetrics().horizontalAdvance(tabText(index)) + frame,
                QTabBar::tabSizeHint(index).height()};
    }
};

// The page control with its button tabs.
class FittedTabs : public QTabWidget {
  public:
    explicit FittedTabs(QWidget* parent) : QTabWidget(parent) {
        setTabBar(bar_ = new ButtonTabBar(this));
    }
    int TabsWidth() const { return bar_->TabsWidth(); }

  private:
    ButtonTabBar* bar_ = nullptr;
};

// A page's button: reached by Tab and its Alt+letter, while a click leaves the focus (and the
// value control's text, corrected or not) where it was.
QToolButton* SpeedButton(QWidget* page, const char* name, const QString& caption, QRect place) {
    auto* button = new QToolButton(page);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setFocusPolicy(Qt::TabFocus);
    button->setGeometry(place);
    return button;
}

}  // namespace

TPSettings::TPSettings(ProfileStore& store, QWidget* parent, DestinationList destinations)
    : QDialog(parent),
      store_(store),
      destinations_(destinations ? std::move(destinations) : DestinationList(DestinationNames)) {
    setObjectName(QStringLiteral("PSettings"));
    setWindowTitle(QCoreApplication::translate("SettingsDialog", "More settings"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont(kDialogFontPixels));

    auto* tabs = new FittedTabs(this);
    PageControl1 = tabs;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    const PageLayout layouts[] = {
        {QT_TRANSLATE_NOOP("SettingsDialog", "&Column width"),
         QT_TRANSLATE_NOOP("SettingsDialog", "Column &width in characters"),
         {8, 16, 89, 25},
         {104, 17, 57, 22},
         20,
         {176, 16, 65, 193},
         "ColWidth",
         "ColsWidth",
         {"AddCol", "RemoveCol", "SetWidth"}},
        {QT_TRANSLATE_NOOP("SettingsDialog", "&Separators"),
         QT_TRANSLATE_NOOP("SettingsDialog", "Ro&w before which a separator goes"),
         {8, 16, 97, 41},
         {112, 25, 57, 22},
         1,
         {184, 16, 65, 201},
         "LineIndex",
         "HorLines",
         {"AddLine", "RemoveLine", "SetLine"}},
        {QT_TRANSLATE_NOOP("SettingsDialog", "&Blanks"),
         QT_TRANSLATE_NOOP("SettingsDialog", "Ro&w before which a blank line stays"),
         {8, 16, 97, 41},
         {112, 25, 57, 22},
         1,
         {184, 16, 65, 201},
         "SpaceIndex",
         "HorSpaces",
         {"AddSpace", "RemoveSpace", "SetSpace"}},
        {QT_TRANSLATE_NOOP("SettingsDialog", "&Rounding"),
         QT_TRANSLATE_NOOP("SettingsDialog", "N&umber of decimal places"),
         {8, 16, 97, 25},
         {112, 17, 49, 22},
         2,
         {176, 16, 65, 193},
         "CommaValue",
         "Commas",
         {"AddComma", "RemoveComma", "SetComma"}},
    };
    const PageControls width = BuildPage(layouts[0]);
    const PageControls lines = BuildPage(layouts[1]);
    const PageControls spaces = BuildPage(layouts[2]);
    const PageControls decimals = BuildPage(layouts[3]);
    ColWidth = width.value, ColsWidth = width.list;
    AddCol = width.add, RemoveCol = width.remove, SetWidth = width.set;
    LineIndex = lines.value, HorLines = lines.list;
    AddLine = lines.add, RemoveLine = lines.remove, SetLine = lines.set;
    SpaceIndex = spaces.value, HorSpaces = spaces.list;
    AddSpace = spaces.add, RemoveSpace = spaces.remove, SetSpace = spaces.set;
    CommaValue = decimals.value, Commas = decimals.list;
    AddComma = decimals.add, RemoveComma = decimals.remove, SetComma = decimals.set;

    connect(AddCol, &QToolButton::clicked, this, &TPSettings::AddColClick);
    connect(RemoveCol, &QToolButton::clicked, this, &TPSettings::RemoveColClick);
    connect(SetWidth, &QToolButton::clicked, this, &TPSettings::SetWidthClick);
    connect(AddLine, &QToolButton::clicked, this, &TPSettings::AddLineClick);
    connect(RemoveLine, &QToolButton::clicked, this, &TPSettings::RemoveLineClick);
    connect(SetLine, &QToolButton::clicked, this, &TPSettings::SetLineClick);
    connect(AddSpace, &QToolButton::clicked, this, &TPSettings::AddSpaceClick);
    connect(RemoveSpace, &QToolButton::clicked, this, &TPSettings::RemoveSpaceClick);
    connect(SetSpace, &QToolButton::clicked, this, &TPSettings::SetSpaceClick);
    connect(AddComma, &QToolButton::clicked, this, &TPSettings::AddCommaClick);
    connect(RemoveComma, &QToolButton::clicked, this, &TPSettings::RemoveCommaClick);
    connect(SetComma, &QToolButton::clicked, this, &TPSettings::SetCommaClick);

    BuildPrintPage();
    NameControls();

    // As wide as the tabs need, never narrower than the pages were made for; the pages keep
    // their controls at their places from the left, the buttons below stay at the left.
    const int pagesWidth = std::max(kPageWidth, tabs->TabsWidth() + 2);
    PageControl1->setGeometry(kBorder, kBorder, pagesWidth, 254);
    setFixedSize(pagesWidth + 2 * kBorder, 298);

    OKBtn = new PushButton(QCoreApplication::translate("SettingsDialog", "&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(3, 264 + 2, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new PushButton(QCoreApplication::translate("SettingsDialog", "Ca&ncel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(83, 264 + 2, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &TPSettings::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPSettings::CancelBtnClick);
    FitWrappedCaptions(*this);
}

TPSettings::PageControls TPSettings::BuildPage(const PageLayout& layout) {
    auto* page = new QWidget;
    PageControl1->addTab(page, Translated(layout.tab));

    auto* label = new QLabel(Translated(layout.caption), page);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(layout.label);

    PageControls controls{};
    controls.value = new ValueEdit(layout.initial, page);
    controls.value->setObjectName(QString::fromLatin1(layout.valueName));
    controls.value->setGeometry(layout.value);
    label->setBuddy(controls.value);  // the caption names the value, for a screen reader too
    controls.value->KeepTypedText();

    controls.list = new ListBox(page);
    controls.list->setObjectName(QString::fromLatin1(layout.listName));
    controls.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    controls.list->setItemDelegate(new ItemHeight(controls.list));
    controls.list->setGeometry(layout.list);

    controls.add =
        SpeedButton(page, layout.buttonNames[0],
                    QCoreApplication::translate("SettingsDialog", "&Add"), {24, 64, 129, 33});
    controls.remove =
        SpeedButton(page, layout.buttonNames[1],
                    QCoreApplication::translate("SettingsDialog", "R&emove"), {24, 112, 129, 33});
    controls.set =
        SpeedButton(page, layout.buttonNames[2],
                    QCoreApplication::translate("SettingsDialog", "Se&t"), {24, 160, 129, 33});
    // Tab goes down the left column (the value, then the buttons), then to the list.
    setTabOrder(controls.value, controls.add);
    setTabOrder(controls.add, controls.remove);
    setTabOrder(controls.remove, controls.set);
    setTabOrder(controls.set, controls.list);
    return controls;
}

// The page "Page" ("Страница"): lines per page, the rows repeated on later pages, the printer's
// start codes with a choice of common ones, and the printer.
void TPSettings::BuildPrintPage() {
    auto* page = new QWidget;
    PrintPage = page;
    page->setObjectName(QStringLiteral("PrintPage"));
    PageControl1->addTab(page, QCoreApplication::translate("SettingsDialog", "&Page"));
    const auto label = [page](const QString& text, QRect place) {
        auto* caption = new QLabel(text, page);
        caption->setGeometry(place);
        return caption;
    };

    QLabel* caption =
        label(QCoreApplication::translate("SettingsDialog", "&Lines per page (0 - no pages)"),
              {8, 16, 120, 28});
    caption->setWordWrap(true);
    PageLength = new ValueEdit(0, 0, kMaxPageLength, page);
    caption->setBuddy(PageLength);
    PageLength->setObjectName(QStringLiteral("PageLength"));
    PageLength->KeepTypedText();
    PageLength->setGeometry(136, 19, 57, 22);

    caption = label(QCoreApplication::translate("SettingsDialog", "Repeat ro&ws on every page"),
                    {8, 56, 120, 28});
    caption->setWordWrap(true);
    RepeatIndex = new ValueEdit(1, 1, kLastSheetRow, page);
    caption->setBuddy(RepeatIndex);
    RepeatIndex->setObjectName(QStringLiteral("RepeatIndex"));
    RepeatIndex->KeepTypedText();
    RepeatIndex->setGeometry(136, 59, 57, 22);
    RepeatRows = new QListWidget(page);
    RepeatRows->setObjectName(QStringLiteral("RepeatRows"));
    RepeatRows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RepeatRows->setItemDelegate(new ItemHeight(RepeatRows));
    RepeatRows->setGeometry(284, 16, 57, 91);
    AddRepeat =
        SpeedButton(page, "AddRepeat", QCoreApplication::translate("SettingsDialog", "&Add"),
                    {204, 16, 72, 25});
    RemoveRepeat =
        SpeedButton(page, "RemoveRepeat", QCoreApplication::translate("SettingsDialog", "R&emove"),
                    {204, 49, 72, 25});
    SetRepeat =
        SpeedButton(page, "SetRepeat", QCoreApplication::translate("SettingsDialog", "Se&t"),
                    {204, 82, 72, 25});
    connect(AddRepeat, &QToolButton::clicked, this, &TPSettings::AddRepeatClick);
    connect(RemoveRepeat, &QToolButton::clicked, this, &TPSettings::RemoveRepeatClick);
    connect(SetRepeat, &QToolButton::clicked, this, &TPSettings::SetRepeatClick);
    setTabOrder(RepeatIndex, AddRepeat);
    setTabOrder(AddRepeat, RemoveRepeat);
    setTabOrder(RemoveRepeat, SetRepeat);
    setTabOrder(SetRepeat, RepeatRows);

    // The code page fills the free place below the repeated row's edit.
    caption = label(QCoreApplication::translate("SettingsDialog", "Printer's code pa&ge"),
                    {8, 88, 188, 16});
    CodePage = new QComboBox(page);
    CodePage->setObjectName(QStringLiteral("CodePage"));
    CodePage->setGeometry(8, 104, 188, 22);
    caption->setBuddy(CodePage);
    CodePage->addItem(Translated(kLocaleCodePage), QStringLiteral("0"));
    for (const CodePageChoice& choice : kCodePageChoices) {
        CodePage->addItem(Translated(choice.caption), QString::number(choice.page));
    }

    caption = label(
        QCoreApplication::translate("SettingsDialog", "Printer co&des at the start of a print"),
        {8, 128, 333, 16});
    SetupPreset = new QComboBox(page);
    SetupPreset->setObjectName(QStringLiteral("SetupPreset"));
    SetupPreset->setGeometry(8, 146, 205, 22);
    caption->setBuddy(SetupPreset);
    SetupPreset->addItem(Translated(kOwnSetup));
    for (const rivarad::SetupPreset& preset : SetupPresets()) {
        SetupPreset->addItem(QCoreApplication::translate("PageSetup", preset.caption),
                             QString::fromLatin1(preset.notation));
    }
    Setup = new QLineEdit(QString::fromLatin1(kDefaultSetup), page);
    Setup->setObjectName(QStringLiteral("Setup"));
    Setup->setGeometry(221, 146, 120, 22);
    Setup->setToolTip(QCoreApplication::translate(
        "SettingsDialog",
        "Codes \\DDD (three decimal digits) and plain characters, for example \\027M\\015"));
    connect(SetupPreset, &QComboBox::activated, this, &TPSettings::SetupPresetChange);
    connect(Setup, &QLineEdit::textChanged, this, &TPSettings::ShowPresetOfSetup);
    ShowPresetOfSetup();

    caption = label(QCoreApplication::translate("SettingsDialog", "Pr&inter"), {8, 186, 60, 22});
    Printer = new QComboBox(page);
    caption->setBuddy(Printer);
    Printer->setObjectName(QStringLiteral("Printer"));
    Printer->setGeometry(72, 186, 269, 22);
    Printer->addItem(Translated(kDefaultPrinter), QString());
}

// The names a screen reader says for the controls without a label beside them (a label names
// its buddy): the lists say what they list, the setup edit below the preset choice says what
// it holds.
void TPSettings::NameControls() {
    ColsWidth->setAccessibleName(tr("Column widths"));
    HorLines->setAccessibleName(tr("Rows with a separator before them"));
    HorSpaces->setAccessibleName(tr("Rows with a blank line before them"));
    Commas->setAccessibleName(tr("Decimal places of the columns"));
    RepeatRows->setAccessibleName(tr("Repeated rows"));
    Setup->setAccessibleName(tr("Printer codes"));
}

// The preset whose codes the setup edit holds, or "Own codes".
void TPSettings::ShowPresetOfSetup() {
    const int index = SetupPreset->findData(Setup->text());
    SetupPreset->setCurrentIndex(index > 0 ? index : 0);
}

void TPSettings::SetupPresetChange(int index) {
    if (index > 0) {
        Setup->setText(SetupPreset->itemData(index).toString());
    }
}

void TPSettings::RefreshPrinters() {
    const QString chosen = Printer->currentData().toString();
    std::vector<std::string> names;
    try {
        names = destinations_();
    } catch (const std::exception&) {
        // No printer list: the choice stays as it is.
    }
    while (Printer->count() > 1) {
        Printer->removeItem(1);
    }
    for (const std::string& name : names) {
        Printer->addItem(QString::fromStdString(name), QString::fromStdString(name));
    }
    SetPageText(PageControl::Printer, chosen.toStdString());
}

std::string TPSettings::PageText(PageControl control) const {
    switch (control) {
        case PageControl::PageLength:
            return PageLength->Text().toStdString();
        case PageControl::Setup:
            return Setup->text().toStdString();
        case PageControl::Printer:
            return Printer->currentData().toString().toStdString();
        case PageControl::CodePage:
            return CodePage->currentData().toString().toStdString();
    }
    return {};
}

void TPSettings::SetPageText(PageControl control, const std::string& text) {
    const QString value = QString::fromStdString(text);
    switch (control) {
        case PageControl::PageLength:
            PageLength->SetText(value);
            break;
        case PageControl::Setup:
            Setup->setText(value);
            break;
        case PageControl::Printer: {
            int index = Printer->findData(value);
            if (index < 0) {
                Printer->addItem(value, value);
                index = Printer->count() - 1;
            }
            Printer->setCurrentIndex(index);
            break;
        }
        case PageControl::CodePage: {
            // A stored page that is none of the choices is shown as it is, for the check of
            // OK to name it.
            int index = CodePage->findData(value);
            if (index < 0) {
                CodePage->addItem(value, value);
                index = CodePage->count() - 1;
            }
            CodePage->setCurrentIndex(index);
            break;
        }
    }
}

QListWidget* TPSettings::List(WorkingList list) const {
    switch (list) {
        case WorkingList::ColsWidth:
            return ColsWidth;
        case WorkingList::HorLines:
            return HorLines;
        case WorkingList::HorSpaces:
            return HorSpaces;
        case WorkingList::Commas:
            return Commas;
        case WorkingList::RepeatRows:
            return RepeatRows;
    }
    return ColsWidth;
}

std::vector<std::string> TPSettings::Items(WorkingList list) const {
    const QListWidget* widget = List(list);
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(widget->count()));
    for (int row = 0; row < widget->count(); ++row) {
        items.push_back(widget->item(row)->text().toStdString());
    }
    return items;
}

void TPSettings::SetItems(WorkingList list, const std::vector<std::string>& items) {
    QListWidget* widget = List(list);
    widget->clear();
    for (const std::string& item : items) {
        widget->addItem(QString::fromStdString(item));
    }
}

void TPSettings::AddColClick() {
    AddItem(*ColsWidth, ColWidth->Text());
}
void TPSettings::RemoveColClick() {
    RemoveItems(*ColsWidth, Which::Every, kNothingSelectedColumns);
}
void TPSettings::SetWidthClick() {
    SetItemTexts(*ColsWidth, Which::Every, ColWidth->Text(), kNothingSelectedColumns);
}
void TPSettings::AddLineClick() {
    AddItem(*HorLines, LineIndex->Text());
}
void TPSettings::RemoveLineClick() {
    RemoveItems(*HorLines, Which::First, kNothingSelected);
}
void TPSettings::SetLineClick() {
    SetItemTexts(*HorLines, Which::First, LineIndex->Text(), kNothingSelected);
}
void TPSettings::AddSpaceClick() {
    AddItem(*HorSpaces, SpaceIndex->Text());
}
void TPSettings::RemoveSpaceClick() {
    RemoveItems(*HorSpaces, Which::First, kNothingSelected);
}
void TPSettings::SetSpaceClick() {
    SetItemTexts(*HorSpaces, Which::First, SpaceIndex->Text(), kNothingSelected);
}
void TPSettings::AddCommaClick() {
    AddItem(*Commas, CommaValue->Text());
}
void TPSettings::RemoveCommaClick() {
    RemoveItems(*Commas, Which::Every, kNothingSelectedColumns);
}
void TPSettings::SetCommaClick() {
    SetItemTexts(*Commas, Which::Every, CommaValue->Text(), kNothingSelectedColumns);
}

void TPSettings::AddRepeatClick() {
    AddItem(*RepeatRows, RepeatIndex->Text());
}
void TPSettings::RemoveRepeatClick() {
    RemoveItems(*RepeatRows, Which::First, kNothingSelected);
}
void TPSettings::SetRepeatClick() {
    SetItemTexts(*RepeatRows, Which::First, RepeatIndex->Text(), kNothingSelected);
}

// OK checks every value first, as the save stores it and the print reads it: a refused one is
// named, its page shown and its control given the focus, and nothing is stored. The dialog
// closes once everything is stored.
void TPSettings::OKBtnClick() {
    try {
        store_.CheckProfile();
        LoadLayoutTables(store_.CurrentLists());
    } catch (const RefusedValue& refused) {
        ShowRefused(refused);
        return;
    } catch (const std::exception& failure) {
        ShowErrorBox(failure.what());
        return;
    }
    bool stored = false;
    RunHandler([&] {
        store_.SaveProfile();
        stored = true;
    });
    if (stored) {
        accept();
    }
}

// The page of a list or a page value.
int TPSettings::PageOf(const ValuePlace& place) const {
    if (place.kind != ValuePlace::Kind::List) {
        return PageControl1->indexOf(PrintPage);
    }
    return PageControl1->indexOf(List(place.list)->parentWidget());
}

QWidget* TPSettings::ControlOf(const ValuePlace& place) const {
    if (place.kind == ValuePlace::Kind::List) {
        return List(place.list);
    }
    switch (place.page) {
        case PageControl::PageLength:
            return PageLength;
        case PageControl::Setup:
            return Setup;
        case PageControl::Printer:
            return Printer;
        case PageControl::CodePage:
            return CodePage;
    }
    return nullptr;
}

// The message of a refused value naming it: a list item by its page and number, a range edit
// by its label in the main window; the messages of the page values and of a whole list name
// their value themselves.
QString TPSettings::RefusalText(const RefusedValue& refused) const {
    const ValuePlace& place = refused.Where();
    const std::string message = refused.what();
    switch (place.kind) {
        case ValuePlace::Kind::List:
            if (place.item >= 0) {
                return tr("%1, item %2: %3")
                    .arg(WithoutMnemonic(PageControl1->tabText(PageOf(place))))
                    .arg(place.item + 1)
                    .arg(QString::fromStdString(message));
            }
            break;
        case ValuePlace::Kind::Page:
            break;  // the page values' messages name them ("Длина страницы '999' ...")
        case ValuePlace::Kind::Range:
            if (const auto* form = qobject_cast<const TMainForm*>(parentWidget())) {
                return NamingField(form->RangeCaption(place.edit), message);
            }
            break;
    }
    return QString::fromStdString(message);
}

// The message names the value; its page comes to the front and the control takes the focus,
// a refused item selected alone. A range edit of the main window is named only: the main
// window takes no input while the dialog is shown.
void TPSettings::ShowRefused(const RefusedValue& refused) {
    const ValuePlace& place = refused.Where();
    QWidget* control = place.kind == ValuePlace::Kind::Range ? nullptr : ControlOf(place);
    if (control != nullptr) {
        PageControl1->setCurrentIndex(PageOf(place));
    }
    ShowErrorBox(RefusalText(refused).toStdString());
    if (control == nullptr) {
        return;
    }
    control->setFocus(Qt::OtherFocusReason);
    if (auto* list = qobject_cast<QListWidget*>(control); list != nullptr && place.item >= 0) {
        list->clearSelection();
        list->setCurrentRow(place.item, QItemSelectionModel::ClearAndSelect);
    } else if (auto* edit = qobject_cast<ValueEdit*>(control)) {
        edit->selectAll();
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->selectAll();
    }
}

void TPSettings::CancelBtnClick() {
    RunHandler([this] { store_.ReloadProfile(); });
    reject();
}

// Esc is the Cancel button; the close box (QDialog's own reject) calls no handler.
void TPSettings::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Centred on the screen at the first opening; later openings come back to the place the
// dialog had when it closed.
// The controls show their focus marks from the start, as in the main window.
void TPSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RefreshPrinters();
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (!place_.Restore(*this)) {
        move(
            CentredOnScreen(*this, parentWidget() != nullptr ? parentWidget()->window() : nullptr));
    }
}

void TPSettings::hideEvent(QHideEvent* event) {
    place_.Hidden(*this);
    QDialog::hideEvent(event);
}

}  // namespace rivarad
