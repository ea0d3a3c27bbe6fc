#include "profile_store.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "home_directory.h"
#include "user_text.h"

#include "page_setup.h"
#include "registry.h"
#include "registry_file.h"

namespace rivarad {

// How a value is stored and where it is shown.
enum class FieldKind {
    Text,     // REG_SZ, shown as it is
    Integer,  // REG_DWORD, shown as decimal text
    List,     // REG_SZ comma text, shown as the items of a working list
};

// One value of a profile: its registry name, its field of SheetProfile, its control, the check
// a save makes, and its start-up default.
struct ProfileField {
    const char* name;
    FieldKind kind;
    std::string SheetProfile::*text = nullptr;      // Text and List
    std::int32_t SheetProfile::*integer = nullptr;  // Integer
    RangeEdit edit = RangeEdit::Startcol;           // Text and Integer in a range edit
    bool onPage = false;                            // Text and Integer in a page control
    PageControl page = PageControl::PageLength;
    WorkingList list = WorkingList::ColsWidth;  // List
    std::int32_t (*toInteger)(std::string_view) = StrToInt;
    void (*checkText)(std::string_view) = nullptr;
    void (*checkItems)(const std::vector<std::string>&) = nullptr;
    const char* defaultText = "";
    std::int32_t defaultInteger = 0;
    std::vector<std::string> defaultItems = {};  // appended to a missing list's items
    bool defaultIsWholeList = false;  // the stored default is the list after the appending
};

namespace {

std::vector<std::string> DefaultColumnWidths() {
    return std::vector<std::string>(20, "20");
}

// The values in the order every operation handles them.
const ProfileField kFields[] = {
    {.name = "startcol",
     .kind = FieldKind::Text,
     .text = &SheetProfile::startcol,
     .edit = RangeEdit::Startcol,
     .defaultText = "A"},
    {.name = "fincol",
     .kind = FieldKind::Text,
     .text = &SheetProfile::fincol,
     .edit = RangeEdit::Fincol,
     .defaultText = "F"},
    {.name = "startrow",
     .kind = FieldKind::Integer,
     .integer = &SheetProfile::startrow,
     .edit = RangeEdit::Startrow,
     .defaultInteger = 1},
    {.name = "finrow",
     .kind = FieldKind::Integer,
     .integer = &SheetProfile::finrow,
     .edit = RangeEdit::Finrow,
     .defaultInteger = 10},
    {.name = "tabstart",
     .kind = FieldKind::Integer,
     .integer = &SheetProfile::tabstart,
     .edit = RangeEdit::Tabstart,
     .defaultInteger = 1},
    {.name = "colswidth",
     .kind = FieldKind::List,
     .text = &SheetProfile::colswidth,
     .list = WorkingList::ColsWidth,
     .defaultItems = DefaultColumnWidths(),
     .defaultIsWholeList = true},
    {.name = "horlines",
     .kind = FieldKind::List,
     .text = &SheetProfile::horlines,
     .list = WorkingList::HorLines,
     .defaultItems = {"1"}},
    {.name = "horspaces",
     .kind = FieldKind::List,
     .text = &SheetProfile::horspaces,
     .list = WorkingList::HorSpaces,
     .defaultItems = {"1"}},
    {.name = "commas",
     .kind = FieldKind::List,
     .text = &SheetProfile::commas,
     .list = WorkingList::Commas},
    {.name = "pagelength",
     .kind = FieldKind::Integer,
     .integer = &SheetProfile::pagelength,
     .onPage = true,
     .page = PageControl::PageLength,
     .toInteger = PageLengthOf},
    {.name = "repeatrows",
     .kind = FieldKind::List,
     .text = &SheetProfile::repeatrows,
     .list = WorkingList::RepeatRows,
     .checkItems = [](const std::vector<std::string>& items) { RepeatRowsOf(items); }},
    {.name = "setup",
     .kind = FieldKind::Text,
     .text = &SheetProfile::setup,
     .onPage = true,
     .page = PageControl::Setup,
     .checkText = [](std::string_view notation) { SetupBytes(notation); },
     .defaultText = kDefaultSetup},
    {.name = "printer",
     .kind = FieldKind::Text,
     .text = &SheetProfile::printer,
     .onPage = true,
     .page = PageControl::Printer},
    {.name = "codepage",
     .kind = FieldKind::Integer,
     .integer = &SheetProfile::codepage,
     .onPage = true,
     .page = PageControl::CodePage,
     .toInteger = CodePageOf},
};

// The start-up default of a field, as it is stored.
void SetDefault(SheetProfile& p, const ProfileField& f) {
    if (f.kind == FieldKind::Integer)
        p.*f.integer = f.defaultInteger;
    else if (f.kind == FieldKind::Text)
        p.*f.text = f.defaultText;
    else
        p.*f.text = CommaTextOf(f.defaultItems);
}

// Where a field is shown: its list, page control or range edit.
ValuePlace PlaceOf(const ProfileField& f) {
    if (f.kind == FieldKind::List)
        return ValuePlace::Of(f.list);
    return f.onPage ? ValuePlace::Of(f.page) : ValuePlace::Of(f.edit);
}

}  // namespace

std::string DefaultRegistryPath() {
    return (ConfigDirectory() / "Rudev" / "Rivarad.reg").string();
}

std::string ProfileKeyPath(int sheetNumber) {
    return "\\Software\\Rudev\\Rivarad\\Settings\\list_" + std::to_string(sheetNumber);
}

ProfileStore::ProfileStore(ProfileControls& controls, std::string registryPath)
    : controls_(controls), registryPath_(std::move(registryPath)) {}

ProfileStore::~ProfileStore() = default;

void ProfileStore::Release() {
    registry_.reset();
}

void ProfileStore::RangeEdited() {
    controls_.SetUndoEnabled(true);
}

WorkingLists ProfileStore::CurrentLists() const {
    return {controls_.ListItems(WorkingList::ColsWidth), controls_.ListItems(WorkingList::HorLines),
            controls_.ListItems(WorkingList::HorSpaces), controls_.ListItems(WorkingList::Commas),
            controls_.ListItems(WorkingList::RepeatRows)};
}

PageValues ProfileStore::CurrentPageValues() const {
    return {controls_.PageText(PageControl::PageLength), controls_.PageText(PageControl::Setup),
            controls_.PageText(PageControl::Printer), controls_.PageText(PageControl::CodePage)};
}

// The registry object; created by the first load, and again if used after a release.
static Registry& RegistryOf(std::unique_ptr<Registry>& registry, const std::string& path) {
    if (!registry)
        registry = std::make_unique<Registry>(path);
    return *registry;
}

void ProfileStore::LoadInitialProfile() {
    // The working lists as they were before the load, which appends the defaults to them.
    std::vector<std::vector<std::string>> lists;
    for (const ProfileField& f : kFields) {
        if (f.kind == FieldKind::List)
            lists.push_back(controls_.ListItems(f.list));
    }
    settingsProblem_.clear();
    settingsDamaged_ = false;
    registry_ = std::make_unique<Registry>(registryPath_);
    try {
        registry_->CheckWritable();
        registry_->OpenKey(ProfileKeyPath(1), true);
        LoadValues(LoadMode::Initial);
        return;
    } catch (const RegistryParseError& damaged) {
        settingsProblem_ = damaged.what();
        settingsDamaged_ = true;
    } catch (const RegistryIoError& unusable) {
        settingsProblem_ = unusable.what();
    } catch (const RegistryWriteError& unwritable) {
        settingsProblem_ = unwritable.what();
    }
    std::size_t list = 0;
    for (const ProfileField& f : kFields) {
        if (f.kind == FieldKind::List)
            controls_.SetListItems(f.list, lists[list++]);
    }
    registry_->Detach();
    registry_->OpenKey(ProfileKeyPath(1), true);
    LoadValues(LoadMode::Initial);
}

std::string ProfileStore::StartAfresh() {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string aside = registryPath_ + ".damaged-" + stamp;
    std::error_code error;
    std::filesystem::rename(registryPath_, aside, error);
    if (error) {
        throw std::runtime_error(FormatText(Tr("ProfileStore",
                                               "Cannot put the settings file %1 "
                                               "aside as %2: %3"),
                                            {registryPath_, aside, error.message()}));
    }
    for (const ProfileField& f : kFields) {
        if (f.kind == FieldKind::List)
            controls_.SetListItems(f.list, {});
    }
    LoadInitialProfile();
    return aside;
}

void ProfileStore::ReloadProfile() {
    LoadValues(LoadMode::Reload);
}

// Each value is checked before it takes the place of the stored one, so that a refused value
// leaves it and all after it as they were. A refused value of the dialog's page "Страница"
// gives its control the stored value back: the dialog's close box leaves its edits unsaved,
// and opening it again saves first, so a refused text left there would refuse every later
// save, the close of the main window included, with no way left to mend it. (The dialog's OK
// checks every value first, see CheckProfile, and stays open on a refused one.)
void ProfileStore::SaveProfile() {
    Registry& reg = RegistryOf(registry_, registryPath_);
    for (const ProfileField& f : kFields) {
        try {
            SaveField(reg, f);
        } catch (...) {
            if (f.onPage || f.checkItems)
                Show(f);
            throw;
        }
    }
    controls_.SetUndoEnabled(false);
}

void ProfileStore::SaveField(Registry& reg, const ProfileField& f) {
    ShownValue(f, current_);
    if (f.kind == FieldKind::Integer)
        reg.WriteInteger(f.name, current_.*f.integer);
    else
        reg.WriteString(f.name, current_.*f.text);
}

// The value a control shows, as a save stores it; a refused one throws RefusedValue with its
// place, so that the window can name the field.
void ProfileStore::ShownValue(const ProfileField& f, SheetProfile& into) const {
    try {
        switch (f.kind) {
            case FieldKind::Text: {
                std::string text = ControlText(f);
                if (f.checkText)
                    f.checkText(text);
                into.*f.text = std::move(text);
                break;
            }
            case FieldKind::Integer:
                into.*f.integer = f.toInteger(ControlText(f));
                break;
            case FieldKind::List: {
                const std::vector<std::string> items = controls_.ListItems(f.list);
                if (f.checkItems)
                    f.checkItems(items);
                into.*f.text = CommaTextOf(items);
                break;
            }
        }
    } catch (const RefusedValue&) {
        throw;
    } catch (const std::exception& refused) {
        throw RefusedValue(PlaceOf(f), refused.what());
    }
}

SheetProfile ProfileStore::ShownProfile() const {
    SheetProfile shown;
    for (const ProfileField& f : kFields) {
        ShownValue(f, shown);
    }
    return shown;
}

// Checked first, so that a refused value stores nothing; stored only when something differs,
// so that a print of the stored values writes nothing.
void ProfileStore::CommitProfile() {
    CheckProfile();
    if (ShownProfile() != current_) {
        SaveProfile();
    } else {
        controls_.SetUndoEnabled(false);
    }
}

void ProfileStore::CheckProfile() const {
    for (const ProfileField& f : kFields) {
        CheckField(f);
    }
    const std::int32_t length = PageLengthOf(controls_.PageText(PageControl::PageLength));
    const std::string refusal =
        RepeatRowsRefusal(controls_.ListItems(WorkingList::RepeatRows).size(), length);
    if (!refusal.empty()) {
        throw RefusedValue(ValuePlace::Of(WorkingList::RepeatRows), refusal);
    }
}

// A list is checked item by item, as the print reads it, so that the refused item is named.
void ProfileStore::CheckField(const ProfileField& f) const {
    if (f.kind == FieldKind::List) {
        const std::vector<std::string> items = controls_.ListItems(f.list);
        for (std::size_t i = 0; i < items.size(); ++i) {
            try {
                if (f.checkItems)
                    f.checkItems({items[i]});
                else
                    StrToInt(items[i]);
            } catch (const std::exception& refused) {
                throw RefusedValue(ValuePlace::Of(f.list, static_cast<int>(i)), refused.what());
            }
        }
        return;
    }
    try {
        if (f.kind == FieldKind::Integer)
            f.toInteger(ControlText(f));
        else if (f.checkText)
            f.checkText(ControlText(f));
    } catch (const std::exception& refused) {
        throw RefusedValue(PlaceOf(f), refused.what());
    }
}

void ProfileStore::SwitchSheet() {
    SaveProfile();
    // The control's minimum stands for a text that is not a number.
    const int sheet = TryStrToInt(controls_.SheetNumberText()).value_or(1);
    RegistryOf(registry_, registryPath_).OpenKey(ProfileKeyPath(sheet), true);
    LoadValues(LoadMode::Switch);
}

// The values in table order: present ones are read and shown; missing ones are filled as the
// mode says. Stops at the first failure, leaving the rest as they were.
void ProfileStore::LoadValues(LoadMode mode) {
    Registry& reg = RegistryOf(registry_, registryPath_);
    for (const ProfileField& f : kFields) {
        if (reg.ValueExists(f.name)) {
            if (f.kind == FieldKind::Integer)
                current_.*f.integer = reg.ReadInteger(f.name);
            else
                current_.*f.text = reg.ReadString(f.name);
        } else if (mode == LoadMode::Initial && f.kind == FieldKind::List) {
            LoadListDefault(f);
            continue;
        } else {
            if (mode == LoadMode::Initial)
                SetDefault(current_, f);
            if (f.kind == FieldKind::Integer)
                reg.WriteInteger(f.name, current_.*f.integer);
            else
                reg.WriteString(f.name, current_.*f.text);
            if (mode == LoadMode::Switch && f.kind != FieldKind::List && !f.onPage)
                continue;  // a range edit keeps its text
        }
        Show(f);
    }
    controls_.SetUndoEnabled(false);
}

std::string ProfileStore::ControlText(const ProfileField& f) const {
    return f.onPage ? controls_.PageText(f.page) : controls_.RangeText(f.edit);
}

void ProfileStore::SetControlText(const ProfileField& f, const std::string& text) {
    if (f.onPage)
        controls_.SetPageText(f.page, text);
    else
        controls_.SetRangeText(f.edit, text);
}

// Shows a field's value in its control.
void ProfileStore::Show(const ProfileField& f) {
    switch (f.kind) {
        case FieldKind::Text:
            SetControlText(f, current_.*f.text);
            break;
        case FieldKind::Integer:
            SetControlText(f, std::to_string(current_.*f.integer));
            break;
        case FieldKind::List:
            controls_.SetListItems(f.list, ItemsOfCommaText(current_.*f.text));
            break;
    }
}

// The start-up default of a missing list: its default items are appended to the working list
// and stored (twenty widths of 20 for colswidth, stored as the whole list's comma text; "1" for
// horlines and horspaces; nothing for commas and repeatrows, stored as empty text).
void ProfileStore::LoadListDefault(const ProfileField& f) {
    std::vector<std::string> items = controls_.ListItems(f.list);
    items.insert(items.end(), f.defaultItems.begin(), f.defaultItems.end());
    if (f.defaultIsWholeList) {
        controls_.SetListItems(f.list, items);
        current_.*f.text = CommaTextOf(items);
        registry_->WriteString(f.name, current_.*f.text);
        return;
    }
    current_.*f.text = CommaTextOf(f.defaultItems);
    registry_->WriteString(f.name, current_.*f.text);
    if (!f.defaultItems.empty())
        controls_.SetListItems(f.list, items);
}

SheetProfile ReadStoredProfile(const std::string& registryPath, int sheetNumber) {
    SheetProfile p;
    for (const ProfileField& f : kFields) {
        SetDefault(p, f);
    }
    Registry reg(registryPath);
    if (!reg.OpenKey(ProfileKeyPath(sheetNumber), false))
        return p;
    for (const ProfileField& f : kFields) {
        if (!reg.ValueExists(f.name))
            continue;
        if (f.kind == FieldKind::Integer)
            p.*f.integer = reg.ReadInteger(f.name);
        else
            p.*f.text = reg.ReadString(f.name);
    }
    return p;
}

}  // namespace rivarad
