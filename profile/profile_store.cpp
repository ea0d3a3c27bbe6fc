#include "profile_store.h"

#include <cstdlib>
#include <filesystem>

#include "home_directory.h"

#include "registry.h"

namespace rivarad {

namespace {

const RangeEdit kRangeEdits[] = {RangeEdit::Startcol, RangeEdit::Fincol, RangeEdit::Startrow,
                                 RangeEdit::Finrow, RangeEdit::Tabstart};
const WorkingList kWorkingLists[] = {WorkingList::ColsWidth, WorkingList::HorLines,
                                     WorkingList::HorSpaces, WorkingList::Commas};
const char* const kTextNames[] = {"startcol", "fincol"};
const char* const kIntegerNames[] = {"startrow", "finrow", "tabstart"};
const char* const kListNames[] = {"colswidth", "horlines", "horspaces", "commas"};

std::string* TextField(SheetProfile& p, int i) {
    return i == 0 ? &p.startcol : &p.fincol;
}

std::int32_t* IntegerField(SheetProfile& p, int i) {
    std::int32_t* fields[] = {&p.startrow, &p.finrow, &p.tabstart};
    return fields[i];
}

std::string* ListField(SheetProfile& p, int i) {
    std::string* fields[] = {&p.colswidth, &p.horlines, &p.horspaces, &p.commas};
    return fields[i];
}

const std::string kDefaultTexts[] = {"A", "F"};
const std::int32_t kDefaultIntegers[] = {1, 10, 1};

std::vector<std::string> DefaultColumnWidths() {
    return std::vector<std::string>(20, "20");
}

}  // namespace

std::string DefaultRegistryPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path base = config != nullptr && *config == '/'
                                           ? std::filesystem::path(config)
                                           : HomeDirectory() / ".config";
    return (base / "Rudev" / "Rivarad.reg").string();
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
    for (int i = 0; i < 2; ++i) {
        *TextField(current_, i) = controls_.RangeText(kRangeEdits[i]);
        reg.WriteString(kTextNames[i], *TextField(current_, i));
    }
    for (int i = 0; i < 3; ++i) {
        *IntegerField(current_, i) = StrToInt(controls_.RangeText(kRangeEdits[2 + i]));
        reg.WriteInteger(kIntegerNames[i], *IntegerField(current_, i));
    }
    for (int i = 0; i < 4; ++i) {
        *ListField(current_, i) = CommaTextOf(controls_.ListItems(kWorkingLists[i]));
        reg.WriteString(kListNames[i], *ListField(current_, i));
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

// The nine values in table order: present ones are read and shown; missing ones are filled as
// the mode says. Stops at the first failure, leaving the rest as they were.
void ProfileStore::LoadValues(LoadMode mode) {
    Registry& reg = RegistryOf(registry_, registryPath_);
    for (int i = 0; i < 2; ++i) {
        std::string& field = *TextField(current_, i);
        if (reg.ValueExists(kTextNames[i])) {
            field = reg.ReadString(kTextNames[i]);
        } else {
            if (mode == LoadMode::Initial)
                field = kDefaultTexts[i];
            reg.WriteString(kTextNames[i], field);
            if (mode == LoadMode::Switch)
                continue;  // the edit keeps its text
        }
        controls_.SetRangeText(kRangeEdits[i], field);
    }
    for (int i = 0; i < 3; ++i) {
        std::int32_t& field = *IntegerField(current_, i);
        if (reg.ValueExists(kIntegerNames[i])) {
            field = reg.ReadInteger(kIntegerNames[i]);
        } else {
            if (mode == LoadMode::Initial)
                field = kDefaultIntegers[i];
            reg.WriteInteger(kIntegerNames[i], field);
            if (mode == LoadMode::Switch)
                continue;
        }
        controls_.SetRangeText(kRangeEdits[2 + i], std::to_string(field));
    }
    for (int i = 0; i < 4; ++i) {
        std::string& field = *ListField(current_, i);
        const WorkingList list = kWorkingLists[i];
        if (reg.ValueExists(kListNames[i])) {
            field = reg.ReadString(kListNames[i]);
            controls_.SetListItems(list, ItemsOfCommaText(field));
        } else if (mode != LoadMode::Initial) {
            reg.WriteString(kListNames[i], field);
            controls_.SetListItems(list, ItemsOfCommaText(field));
        } else {
            LoadListDefault(i);
        }
    }
    controls_.SetUndoEnabled(false);
}

// The start-up default of a missing list: twenty widths of 20 are appended to ColsWidth and
// stored as its comma text; horlines and horspaces store "1" and append it; commas stores
// empty text.
void ProfileStore::LoadListDefault(int index) {
    Registry& reg = *registry_;
    std::string& field = *ListField(current_, index);
    const WorkingList list = kWorkingLists[index];
    std::vector<std::string> items = controls_.ListItems(list);
    if (index == 0) {
        for (const std::string& item : DefaultColumnWidths())
            items.push_back(item);
        controls_.SetListItems(list, items);
        field = CommaTextOf(items);
        reg.WriteString(kListNames[index], field);
    } else if (index < 3) {
        field = "1";
        reg.WriteString(kListNames[index], field);
        items.push_back("1");
        controls_.SetListItems(list, items);
    } else {
        field.clear();
        reg.WriteString(kListNames[index], field);
    }
}

SheetProfile ReadStoredProfile(const std::string& registryPath, int sheetNumber) {
    SheetProfile p;
    p.startcol = kDefaultTexts[0];
    p.fincol = kDefaultTexts[1];
    p.startrow = kDefaultIntegers[0];
    p.finrow = kDefaultIntegers[1];
    p.tabstart = kDefaultIntegers[2];
    p.colswidth = CommaTextOf(DefaultColumnWidths());
    p.horlines = "1";
    p.horspaces = "1";
    Registry reg(registryPath);
    if (!reg.OpenKey(ProfileKeyPath(sheetNumber), false))
        return p;
    for (int i = 0; i < 2; ++i) {
        if (reg.ValueExists(kTextNames[i]))
            *TextField(p, i) = reg.ReadString(kTextNames[i]);
    }
    for (int i = 0; i < 3; ++i) {
        if (reg.ValueExists(kIntegerNames[i])) {
            *IntegerField(p, i) = reg.ReadInteger(kIntegerNames[i]);
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (reg.ValueExists(kListNames[i]))
            *ListField(p, i) = reg.ReadString(kListNames[i]);
    }
    return p;
}

}  // namespace rivarad
