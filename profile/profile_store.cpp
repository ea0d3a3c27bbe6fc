#include "profile_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "registry.h"

namespace rivarad {

// How a value is stored and where it is shown.
enum class FieldKind {
    Text,     // REG_SZ, shown in a range edit as it is
    Integer,  // REG_DWORD, shown in a range edit as decimal text
    List,     // REG_SZ comma text, shown as the items of a working list
};

// One value of a profile: its registry name, its field of SheetProfile, its control and its
// start-up default.
struct ProfileField {
    const char* name;
    FieldKind kind;
    std::string SheetProfile::*text = nullptr;      // Text and List
    std::int32_t SheetProfile::*integer = nullptr;  // Integer
    RangeEdit edit = RangeEdit::Startcol;           // Text and Integer
    WorkingList list = WorkingList::ColsWidth;      // List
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

}  // namespace

std::string DefaultRegistryPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw != nullptr ? pw->pw_dir : "";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/Rudev/Rivarad.reg";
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

void ProfileStore::StartcolChange() {
    controls_.SetUndoEnabled(true);
}

WorkingLists ProfileStore::CurrentLists() const {
    return {controls_.ListItems(WorkingList::ColsWidth), controls_.ListItems(WorkingList::HorLines),
            controls_.ListItems(WorkingList::HorSpaces), controls_.ListItems(WorkingList::Commas)};
}

// The registry object; created by the first load, and again if used after a release.
static Registry& RegistryOf(std::unique_ptr<Registry>& registry, const std::string& path) {
    if (!registry)
        registry = std::make_unique<Registry>(path);
    return *registry;
}

void ProfileStore::LoadInitialProfile() {
    registry_ = std::make_unique<Registry>(registryPath_);
    registry_->OpenKey(ProfileKeyPath(1), true);
    LoadValues(LoadMode::Initial);
}

void ProfileStore::ReloadProfile() {
    LoadValues(LoadMode::Reload);
}

void ProfileStore::SaveProfile() {
    Registry& reg = RegistryOf(registry_, registryPath_);
    for (const ProfileField& f : kFields) {
        switch (f.kind) {
            case FieldKind::Text:
                current_.*f.text = controls_.RangeText(f.edit);
                reg.WriteString(f.name, current_.*f.text);
                break;
            case FieldKind::Integer:
                current_.*f.integer = StrToInt(controls_.RangeText(f.edit));
                reg.WriteInteger(f.name, current_.*f.integer);
                break;
            case FieldKind::List:
                current_.*f.text = CommaTextOf(controls_.ListItems(f.list));
                reg.WriteString(f.name, current_.*f.text);
                break;
        }
    }
    controls_.SetUndoEnabled(false);
}

void ProfileStore::SpinEdit1Change() {
    SaveProfile();
    int sheet = 1;  // the control's minimum stands for a text that is not a number
    try {
        sheet = StrToInt(controls_.SheetNumberText());
    } catch (const std::runtime_error&) {
    }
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
            if (mode == LoadMode::Switch && f.kind != FieldKind::List)
                continue;  // a range edit keeps its text
        }
        Show(f);
    }
    controls_.SetUndoEnabled(false);
}

// Shows a field's value in its control.
void ProfileStore::Show(const ProfileField& f) {
    switch (f.kind) {
        case FieldKind::Text:
            controls_.SetRangeText(f.edit, current_.*f.text);
            break;
        case FieldKind::Integer:
            controls_.SetRangeText(f.edit, std::to_string(current_.*f.integer));
            break;
        case FieldKind::List:
            controls_.SetListItems(f.list, ItemsOfCommaText(current_.*f.text));
            break;
    }
}

// The start-up default of a missing list: its default items are appended to the working list
// and stored (twenty widths of 20 for colswidth, stored as the whole list's comma text; "1" for
// horlines and horspaces; nothing for commas, stored as empty text).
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
