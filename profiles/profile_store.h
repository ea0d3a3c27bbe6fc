#pragma once

#include <memory>
#include <string>

#include "profile.h"
#include "profile_controls.h"

namespace rivarad {

class Registry;
struct ProfileField;

// $XDG_CONFIG_HOME/Rudev/Rivarad.reg, or ~/.config/Rudev/Rivarad.reg.
std::string DefaultRegistryPath();

// The registry key of a sheet number's profile: "\Software\Rudev\Rivarad\Settings\list_<n>".
std::string ProfileKeyPath(int sheetNumber);

// Moves the values of the current sheet profile between the registry file, CurrentProfile
// and the controls. Every operation stops at a failing step and throws its message.
class ProfileStore {
  public:
    ProfileStore(ProfileControls& controls, std::string registryPath);
    ~ProfileStore();

    // Creates the registry object, opens the key of sheet 1 and loads it with the defaults.
    // A settings file that cannot be read, parsed or written never stops the start: the
    // registry then works in memory (with the file's settings when they can be read, else the
    // defaults), the file is left as it is, and SettingsProblem says why.
    void LoadInitialProfile();
    // Why the settings file is not used, naming it and the line or the system's words; empty
    // while it is.
    const std::string& SettingsProblem() const { return settingsProblem_; }
    // Whether the problem is a file that cannot be parsed, which starting afresh mends.
    bool SettingsDamaged() const { return settingsDamaged_; }
    // Puts the damaged settings file aside (beside it, its name with ".damaged" and the time)
    // and loads the profile of sheet 1 from a new file; gives the name it was put aside as.
    std::string StartAfresh();
    // Stores the range edits and the working lists into CurrentProfile and the open key. A value
    // that cannot be stored (a row edit that is no integer) throws RefusedValue with its place.
    void SaveProfile();
    // Checks every value as the save would store it and the print read it (the list items as
    // integers, the repeated rows leaving room on a page), writing nothing; the first refused
    // value throws RefusedValue with its place.
    void CheckProfile() const;
    // What "Печать" and "Просмотр" do first: the values shown are checked as CheckProfile does
    // and stored as SaveProfile does, when they differ from the stored ones; a refused value
    // throws RefusedValue and stores nothing.
    void CommitProfile();
    // The values the controls show, converted as a save stores them; a refused one throws
    // RefusedValue with its place.
    SheetProfile ShownProfile() const;
    // Reloads all values of the open key into CurrentProfile and the controls.
    void ReloadProfile();
    // The sheet number changed: save, open the key of the new number, load it.
    void SwitchSheet();
    // A range edit changed: the undo button is enabled.
    void RangeEdited();
    // Releases the registry object, which closes the open key.
    void Release();

    const SheetProfile& CurrentProfile() const { return current_; }
    // The working lists and page values as they stand in the controls, for the print command.
    WorkingLists CurrentLists() const;
    PageValues CurrentPageValues() const;

  private:
    enum class LoadMode { Initial, Reload, Switch };
    void LoadValues(LoadMode mode);
    void SaveField(Registry& registry, const ProfileField& field);
    void CheckField(const ProfileField& field) const;
    void ShownValue(const ProfileField& field, SheetProfile& into) const;
    std::string ControlText(const ProfileField& field) const;
    void SetControlText(const ProfileField& field, const std::string& text);
    void Show(const ProfileField& field);
    void LoadListDefault(const ProfileField& field);

    ProfileControls& controls_;
    std::string registryPath_;
    std::unique_ptr<Registry> registry_;
    SheetProfile current_;
    std::string settingsProblem_;
    bool settingsDamaged_ = false;
};

// The stored profile of a sheet number, read without writing anything: missing values take
// the start-up defaults. For the command-line print.
SheetProfile ReadStoredProfile(const std::string& registryPath, int sheetNumber);

}  // namespace rivarad
