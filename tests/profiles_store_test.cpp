// The profile operations on a real registry file in a temporary directory, with the in-memory
// model of the controls.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "profile_store.h"
#include "registry.h"

#include "support/test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;

// The text form of a list of twenty items, each "20". The load splits it into Items(20, "20") for
// the controls, so tests compare against this string for stored values and against the list for
// shown ones.
const std::string kTwentyWidths = "20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20";
using Items = std::vector<std::string>;

// Holds a registry file path, helpers that write and read keys without going through a
// ProfileStore, and the controls. Because Put and KeyOf work on the file itself, a test can tell
// what was stored from what the store merely keeps in memory.
class ProfileStoreTest : public ::testing::Test {
  protected:
    // The variable has to be set before DefaultRegistryPath reads it. In the other order the path
    // would follow the environment of whoever runs the tests, and the tests would write into that
    // user's settings.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        file = DefaultRegistryPath();
    }

    // Writes values into the key of a sheet number, as another run would have left them.
    void Put(int sheet, const std::vector<std::pair<std::string, RegistryValue>>& values) {
        Registry reg(file);
        // The true asks for the key to be created when it is absent, which is what lets a test
        // fill a sheet in a file that does not exist yet. A failed ASSERT leaves this helper only;
        // the calling test carries on.
        ASSERT_TRUE(reg.OpenKey(ProfileKeyPath(sheet), true));
        for (const auto& [name, value] : values)
            reg.WriteValue(name, value);
    }

    // Writes all fourteen values a save stores, in the order of the save, so a later load finds
    // nothing to add and has no reason to write. Only startcol and startrow are parameters: they
    // are enough to tell one sheet from another. The setup text is \027M\015 once C++ has read the
    // escapes, and its three-digit codes are decimal, not octal.
    void StoreComplete(int sheet, const std::string& startcol, std::int32_t startrow) {
        Put(sheet, {{"startcol", RegistryValue::String(startcol)},
                    {"fincol", RegistryValue::String("H")},
                    {"startrow", RegistryValue::Dword(startrow)},
                    {"finrow", RegistryValue::Dword(40)},
                    {"tabstart", RegistryValue::Dword(3)},
                    {"colswidth", RegistryValue::String("10,12")},
                    {"horlines", RegistryValue::String("3,9")},
                    {"horspaces", RegistryValue::String("4")},
                    {"commas", RegistryValue::String("0,2")},
                    {"pagelength", RegistryValue::Dword(66)},
                    {"repeatrows", RegistryValue::String("1,2")},
                    {"setup", RegistryValue::String("\\027M\\015")},
                    {"printer", RegistryValue::String("lp2")},
                    {"codepage", RegistryValue::Dword(0)}});
    }

    // The nine values a profile written by the Windows tool holds.
    void StoreNine(int sheet) {
        // horspaces is present but empty on purpose. An empty value must load as an empty list,
        // while a missing one gets the default "1", so the two cases must not be merged.
        Put(sheet, {{"startcol", RegistryValue::String("C")},
                    {"fincol", RegistryValue::String("E")},
                    {"startrow", RegistryValue::Dword(2)},
                    {"finrow", RegistryValue::Dword(30)},
                    {"tabstart", RegistryValue::Dword(4)},
                    {"colswidth", RegistryValue::String("8,9")},
                    {"horlines", RegistryValue::String("4")},
                    {"horspaces", RegistryValue::String("")},
                    {"commas", RegistryValue::String("1")}});
    }

    // The key as the file holds it now. Every load is kept to the end of the test, so a key
    // read earlier stays valid beside a later one (KeyOf(12)->values == KeyOf(1)->values).
    const RegistryKey* KeyOf(int sheet) {
        // The returned pointer points into the document just added. A deque keeps references to
        // its elements valid when more are appended at the end; a vector could move them and leave
        // earlier keys dangling. The result is null when the file has no key for the sheet, and
        // several tests rely on that.
        const RegistryDocument& doc = docs.emplace_back(LoadRegistryFile(file));
        return doc.Find("HKEY_CURRENT_USER" + ProfileKeyPath(sheet));
    }

    // The enum value is the index into the array of the controls, so the order of the enumerators
    // and of the array must agree.
    std::string Range(RangeEdit e) const { return controls.range[int(e)]; }
    Items List(WorkingList l) const { return controls.lists[int(l)]; }

    TempDir dir;
    std::string file;
    std::deque<RegistryDocument> docs;
    MemoryProfileControls controls;
};

// Adds a store over the controls and the file. SetUp constructs it but loads nothing, so a test
// can first write the file it wants the start to find and then call LoadInitialProfile itself.
class Store : public ProfileStoreTest {
  protected:
    void SetUp() override {
        // The base goes first because it computes file; before that the store would be given an
        // empty path.
        ProfileStoreTest::SetUp();
        store_.emplace(controls, file);
    }
    ProfileStore& S() { return *store_; }
    // Optional because the store can be built only once SetUp knows the path. As a member of the
    // derived class it is destroyed before the controls of the base class, which it works on.
    std::optional<ProfileStore> store_;
};

TEST_F(Store, RegistryPathFollowsXdgConfigHome) {
    EXPECT_EQ(file, (dir.path() / "Rudev" / "Rivarad.reg").string());
    ::unsetenv("XDG_CONFIG_HOME");
    // HOME can be unset or empty, in a bare container for example, and then there is no expected
    // path to compare with. The variable unset just above is set again by the SetUp of the next
    // test.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        EXPECT_EQ(DefaultRegistryPath(), std::string(home) + "/.config/Rudev/Rivarad.reg");
    }
    // The number is appended without padding. The path starts with a backslash, so KeyOf can put
    // the name of the root key directly in front of it.
    EXPECT_EQ(ProfileKeyPath(12), "\\Software\\Rudev\\Rivarad\\Settings\\list_12");
}

// With no file at all, the load has to do three things: show the defaults in the controls, keep
// them as the current profile, and write them out. The test checks each of these on its own, down
// to the bytes of the file.
TEST_F(Store, FirstStartWritesTheDefaults) {
    S().LoadInitialProfile();
    EXPECT_EQ(Range(RangeEdit::Startcol), "A");
    EXPECT_EQ(Range(RangeEdit::Fincol), "F");
    EXPECT_EQ(Range(RangeEdit::Startrow), "1");
    EXPECT_EQ(Range(RangeEdit::Finrow), "10");
    EXPECT_EQ(Range(RangeEdit::Tabstart), "1");
    EXPECT_EQ(List(WorkingList::ColsWidth), Items(20, "20"));
    EXPECT_EQ(List(WorkingList::HorLines), Items{"1"});
    EXPECT_EQ(List(WorkingList::HorSpaces), Items{"1"});
    // An empty text gives a list with no items, not a list with one empty item.
    EXPECT_EQ(List(WorkingList::Commas), Items{});
    EXPECT_FALSE(controls.undoEnabled);
    // The braces end at printer, so the code page takes the default of its member. The same short
    // form is used for the other expected profiles below.
    const SheetProfile expected{"A", "F", 1,  10,      1, kTwentyWidths, "1", "1",
                                "",  0,   "", "\\015", ""};
    EXPECT_EQ(S().CurrentProfile(), expected);

    const RegistryKey* key = KeyOf(1);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->values.size(), 14u);
    // The position in this table counts as well as the type, since the loop compares entry i with
    // value i of the key. Reordering the saved values therefore fails here.
    const std::pair<const char*, std::uint32_t> types[] = {
        {"startcol", REG_SZ},      {"fincol", REG_SZ},      {"startrow", REG_DWORD},
        {"finrow", REG_DWORD},     {"tabstart", REG_DWORD}, {"colswidth", REG_SZ},
        {"horlines", REG_SZ},      {"horspaces", REG_SZ},   {"commas", REG_SZ},
        {"pagelength", REG_DWORD}, {"repeatrows", REG_SZ},  {"setup", REG_SZ},
        {"printer", REG_SZ},       {"codepage", REG_DWORD}};
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(key->values[i].first, types[i].first);
        EXPECT_EQ(key->values[i].second.type, types[i].second) << types[i].first;
    }
    // The numbers are eight hexadecimal digits, so finrow 10 appears as 0000000a. The file doubles
    // a backslash inside a text: the value \015 is stored as \\015, which takes four backslashes
    // in this C++ literal.
    EXPECT_EQ(ReadAll(file),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\n"
              "\"startcol\"=\"A\"\n"
              "\"fincol\"=\"F\"\n"
              "\"startrow\"=dword:00000001\n"
              "\"finrow\"=dword:0000000a\n"
              "\"tabstart\"=dword:00000001\n"
              "\"colswidth\"=\"" +
                  kTwentyWidths +
                  "\"\n"
                  "\"horlines\"=\"1\"\n"
                  "\"horspaces\"=\"1\"\n"
                  "\"commas\"=\"\"\n"
                  "\"pagelength\"=dword:00000000\n"
                  "\"repeatrows\"=\"\"\n"
                  "\"setup\"=\"\\\\015\"\n"
                  "\"printer\"=\"\"\n"
                  "\"codepage\"=dword:00000000\n\n");
    // Page controls hold text, so the number 0 is shown as "0" and not as an empty field.
    EXPECT_EQ(controls.page[int(PageControl::PageLength)], "0");
    EXPECT_EQ(controls.page[int(PageControl::Setup)], "\\015");
    EXPECT_EQ(controls.page[int(PageControl::Printer)], "");
}

TEST_F(Store, NineValueKeyLoadsAndGetsThePageDefaults) {
    StoreNine(1);
    // A copy of the key as it was before the load, for comparing the first nine values with it
    // afterwards.
    const RegistryKey nine = *KeyOf(1);
    S().LoadInitialProfile();
    EXPECT_EQ(S().CurrentProfile(),
              (SheetProfile{"C", "E", 2, 30, 4, "8,9", "4", "", "1", 0, "", "\\015", ""}));
    EXPECT_EQ(Range(RangeEdit::Startcol), "C");
    EXPECT_EQ(List(WorkingList::ColsWidth), (Items{"8", "9"}));
    // The stored empty horspaces stays empty here; the default "1" is for a key that lacks the
    // value, as KeyLackingHorspacesGetsItsDefault shows.
    EXPECT_EQ(List(WorkingList::HorSpaces), Items{});
    EXPECT_EQ(List(WorkingList::RepeatRows), Items{});
    const RegistryKey* key = KeyOf(1);
    ASSERT_EQ(key->values.size(), 14u);
    // The nine keep their types, texts and order; the five page values follow.
    EXPECT_EQ(std::vector(key->values.begin(), key->values.begin() + 9), nine.values);
    EXPECT_EQ(*key->Find("pagelength"), RegistryValue::Dword(0));
    EXPECT_EQ(*key->Find("setup"), RegistryValue::String("\\015"));
    // Stored and printed from a nine-value key, a sheet keeps the bytes of today.
    EXPECT_EQ(ReadStoredProfile(file, 1).setup, "\\015");
}

TEST_F(Store, PageValuesAreStoredAndReloaded) {
    S().LoadInitialProfile();
    controls.page[int(PageControl::PageLength)] = "12";
    controls.page[int(PageControl::Setup)] = "\\027M\\015";
    controls.page[int(PageControl::Printer)] = "second";
    controls.lists[int(WorkingList::RepeatRows)] = {"1", "3"};
    S().SaveProfile();
    const RegistryKey* key = KeyOf(1);
    EXPECT_EQ(*key->Find("pagelength"), RegistryValue::Dword(12));
    EXPECT_EQ(*key->Find("repeatrows"), RegistryValue::String("1,3"));
    EXPECT_EQ(*key->Find("setup"), RegistryValue::String("\\027M\\015"));
    EXPECT_EQ(*key->Find("printer"), RegistryValue::String("second"));
    // The controls are changed after the save so that the reload has something to undo. Were they
    // left alone, the checks below would pass even if ReloadProfile did nothing.
    controls.page[int(PageControl::PageLength)] = "40";
    controls.page[int(PageControl::Printer)] = "";
    controls.lists[int(WorkingList::RepeatRows)] = {};
    S().ReloadProfile();
    EXPECT_EQ(controls.page[int(PageControl::PageLength)], "12");
    EXPECT_EQ(controls.page[int(PageControl::Printer)], "second");
    EXPECT_EQ(List(WorkingList::RepeatRows), (Items{"1", "3"}));
    // Reads the file without the store or the controls. In this form the repeated rows are one
    // text, "1,3", while the control holds them as two items.
    const SheetProfile stored = ReadStoredProfile(file, 1);
    EXPECT_EQ(stored.pagelength, 12);
    EXPECT_EQ(stored.repeatrows, "1,3");
}

// The printer's code page: stored as a number, 0 (the locale's) for a profile that has none,
// and a page Rivarad has not refused with a message that names it and the pages there are.
TEST_F(Store, CodePageIsStoredAndAnUnknownOneRefused) {
    S().LoadInitialProfile();
    EXPECT_EQ(controls.page[int(PageControl::CodePage)], "0");
    controls.page[int(PageControl::CodePage)] = "866";
    S().SaveProfile();
    EXPECT_EQ(*KeyOf(1)->Find("codepage"), RegistryValue::Dword(866));
    EXPECT_EQ(ReadStoredProfile(file, 1).codepage, 866);
    EXPECT_EQ(PageValuesOf(ReadStoredProfile(file, 1)).codepage, "866");
    // Three different ways to be wrong share one message: 865 is a number but not in the list, -1
    // is negative, and cp866 is no number at all.
    for (const char* refused : {"865", "-1", "cp866"}) {
        controls.page[int(PageControl::CodePage)] = refused;
        try {
            S().SaveProfile();
            ADD_FAILURE() << refused;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Code page '" + std::string(refused) +
                          "' is not one Rivarad has: give 0 for the locale's or one of 437, 720, "
                          "737, 775, 850, 852, 857, 862, 866");
        }
        // The refused save leaves 866 both in the file and in the control, so each round of the
        // loop starts from the same state.
        EXPECT_EQ(*KeyOf(1)->Find("codepage"), RegistryValue::Dword(866));
        EXPECT_EQ(controls.page[int(PageControl::CodePage)], "866");  // the stored one again
    }
}

// A page value that cannot be printed: the save stops there with a message naming it, and the
// stored value and those after it stay as they were.
struct BadPageValue {
    // Also becomes the suffix of the test name, so it must be unique among the rows and made of
    // letters, digits and underscores, as gtest requires.
    const char* what;
    PageControl control;  // or the repeated rows when list is set
    bool list;
    const char* text;
    const char* valueName;
    const char* message;
};

class BadPageValues : public Store, public ::testing::WithParamInterface<BadPageValue> {};

// SaveProfile writes value by value in the order of the key and stops at the first one it refuses.
// Edits on both sides of the bad value make that visible: startcol, the first value, is already
// stored when the save stops, and printer, which comes after the page length, the repeated rows
// and the setup string, is not.
TEST_P(BadPageValues, AreRefusedAndLoseNothingStored) {
    const BadPageValue& c = GetParam();
    StoreComplete(1, "B", 5);
    S().LoadInitialProfile();
    // Copied by value before any edit, as the reference for what the refused value must still be
    // after both saves.
    const RegistryKey before = *KeyOf(1);
    controls.SetRangeText(RangeEdit::Startcol, "D");
    controls.page[int(PageControl::Printer)] = "third";
    // In a list, the bad text comes second behind the valid row 2, so the refusal has to come from
    // looking past the first item.
    if (c.list)
        controls.lists[int(WorkingList::RepeatRows)] = {"2", c.text};
    else
        controls.page[int(c.control)] = c.text;
    try {
        S().SaveProfile();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    const RegistryKey* key = KeyOf(1);
    EXPECT_EQ(*key->Find("startcol"), RegistryValue::String("D"));  // before the refused value
    EXPECT_EQ(*key->Find(c.valueName), *before.Find(c.valueName));
    EXPECT_EQ(*key->Find("printer"), RegistryValue::String("lp2"));  // after it

    // The refused control shows the stored value again, so that the next save (the close of
    // the main window) goes through and stores the values after it.
    if (c.list) {
        // The whole stored list comes back, not just the refused item: the "2" typed in front of
        // it is dropped too, and the control shows 1 and 2 again.
        EXPECT_EQ(controls.lists[int(WorkingList::RepeatRows)],
                  ItemsOfCommaText(before.Find(c.valueName)->data));
    }
    // Nothing is corrected between the two saves. This one succeeds only because the refusal put
    // the stored value back into the control, and it now reaches the printer name "third", which
    // was still waiting there.
    EXPECT_NO_THROW(S().SaveProfile());
    EXPECT_EQ(*KeyOf(1)->Find(c.valueName), *before.Find(c.valueName));
    EXPECT_EQ(*KeyOf(1)->Find("printer"), RegistryValue::String("third"));
}

// Rows with list set carry PageLength as a filler that the test does not read. The page lengths -1
// and 256 lie one step outside the range 0 to 255 at each end. In \300 the code is the decimal
// number 300, above 255; in \27M the three characters after the backslash are 2, 7 and M, one
// digit short.
INSTANTIATE_TEST_SUITE_P(
    Profile, BadPageValues,
    ::testing::Values(BadPageValue{"negative", PageControl::PageLength, false, "-1", "pagelength",
                                   "Page length '-1' must be a whole number from 0 to 255"},
                      BadPageValue{"too_long", PageControl::PageLength, false, "256", "pagelength",
                                   "Page length '256' must be a whole number from 0 to 255"},
                      BadPageValue{"no_number", PageControl::PageLength, false, "1,5", "pagelength",
                                   "Page length '1,5' must be a whole number from 0 to 255"},
                      BadPageValue{"row_no_integer", PageControl::PageLength, true, "x1",
                                   "repeatrows",
                                   "Repeated row 'x1' must be a row number of the sheet, from 1"},
                      BadPageValue{"row_zero", PageControl::PageLength, true, "0", "repeatrows",
                                   "Repeated row '0' must be a row number of the sheet, from 1"},
                      BadPageValue{"code_above_255", PageControl::Setup, false, "\\027\\300",
                                   "setup",
                                   "Printer setup string '\\027\\300': code \\300 is above 255"},
                      BadPageValue{"short_code", PageControl::Setup, false, "\\27M", "setup",
                                   "Printer setup string '\\27M': \\ needs the three digits of a "
                                   "decimal code"}),
    [](const auto& info) { return std::string(info.param.what); });

// CheckProfile looks at every value the save stores and the print reads, writes nothing, and
// names the place of the first refused one.
struct RefusedPlace {
    const char* what;
    // Applied to controls that have just been reloaded from a complete key, so it makes one field
    // wrong and leaves the rest valid.
    std::function<void(MemoryProfileControls&)> edit;
    ValuePlace::Kind kind;
    // One int serves three enums; kind says which of them it is to be read as.
    int which;  // the RangeEdit, WorkingList or PageControl
    // Index in the list, counted from 0, or -1 when the place is a single edit or a list as a
    // whole.
    int item;
};

TEST_F(Store, CheckProfileNamesTheRefusedValueAndWritesNothing) {
    using Kind = ValuePlace::Kind;
    // One case or more for each kind of place. A list item is reported by its index: "1.5" as the
    // second width gives 1, and "-" as the third blank gives 2. The last case is a setup text with
    // a well-formed three-digit code that is refused all the same, so correct form alone does not
    // get a code through.
    const RefusedPlace cases[] = {
        {"row edit", [](auto& c) { c.range[int(RangeEdit::Finrow)] = "x"; }, Kind::Range,
         int(RangeEdit::Finrow), -1},
        {"width",
         [](auto& c) {
             c.lists[int(WorkingList::ColsWidth)] = {"10", "1.5"};
         },
         Kind::List, int(WorkingList::ColsWidth), 1},
        {"separator", [](auto& c) { c.lists[int(WorkingList::HorLines)] = {""}; }, Kind::List,
         int(WorkingList::HorLines), 0},
        {"blank",
         [](auto& c) {
             c.lists[int(WorkingList::HorSpaces)] = {"1", "2", "-"};
         },
         Kind::List, int(WorkingList::HorSpaces), 2},
        {"decimals", [](auto& c) { c.lists[int(WorkingList::Commas)] = {"a"}; }, Kind::List,
         int(WorkingList::Commas), 0},
        {"page length", [](auto& c) { c.page[int(PageControl::PageLength)] = "999"; }, Kind::Page,
         int(PageControl::PageLength), -1},
        {"repeated row", [](auto& c) { c.lists[int(WorkingList::RepeatRows)] = {"0"}; }, Kind::List,
         int(WorkingList::RepeatRows), 0},
        {"repeated rows fill the page",
         [](auto& c) {
             // A page of three lines with three repeated rows has no line left for the sheet
             // itself: 3 - 3 = 0. Row 2 is listed twice and counts twice. No single item is at
             // fault, so the item is -1.
             c.page[int(PageControl::PageLength)] = "3";
             c.lists[int(WorkingList::RepeatRows)] = {"1", "2", "2"};
         },
         Kind::List, int(WorkingList::RepeatRows), -1},
        {"setup", [](auto& c) { c.page[int(PageControl::Setup)] = "\\013"; }, Kind::Page,
         int(PageControl::Setup), -1},
    };
    StoreComplete(1, "B", 5);
    S().LoadInitialProfile();
    const std::string before = testing::ReadAll(file);
    // The stored key has to pass unedited; otherwise a refusal further down could come from the
    // key and not from the edit under test.
    EXPECT_NO_THROW(S().CheckProfile());
    for (const RefusedPlace& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the stored values back so that edits do not pile up. The "x" left in Finrow by the
        // first case would otherwise be there to be refused in the later ones as well.
        S().ReloadProfile();
        c.edit(controls);
        try {
            S().CheckProfile();
            ADD_FAILURE() << "nothing refused";
        } catch (const RefusedValue& refused) {
            const ValuePlace& at = refused.Where();
            EXPECT_EQ(at.kind, c.kind);
            // ValuePlace has a separate member for each enum; the expected kind decides which one
            // is compared with the case.
            const int which = c.kind == Kind::Range  ? int(at.edit)
                              : c.kind == Kind::List ? int(at.list)
                                                     : int(at.page);
            EXPECT_EQ(which, c.which);
            EXPECT_EQ(at.item, c.item);
        }
        EXPECT_EQ(testing::ReadAll(file), before);
    }
    // Three repeated rows leave room on a page of four lines.
    S().ReloadProfile();
    controls.page[int(PageControl::PageLength)] = "4";
    controls.lists[int(WorkingList::RepeatRows)] = {"1", "2", "2"};
    EXPECT_NO_THROW(S().CheckProfile());
}

TEST_F(Store, CompleteKeyIsShownAndNothingWritten) {
    StoreComplete(1, "B", 5);
    const std::string before = ReadAll(file);
    // The time of the last write catches a save that writes the same bytes again, which comparing
    // the text alone would miss.
    const auto stamp = fs::last_write_time(file);
    S().LoadInitialProfile();
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(fs::last_write_time(file), stamp);
    EXPECT_EQ(Range(RangeEdit::Startcol), "B");
    EXPECT_EQ(Range(RangeEdit::Fincol), "H");
    EXPECT_EQ(Range(RangeEdit::Startrow), "5");
    EXPECT_EQ(Range(RangeEdit::Finrow), "40");
    EXPECT_EQ(Range(RangeEdit::Tabstart), "3");
    EXPECT_EQ(List(WorkingList::ColsWidth), (Items{"10", "12"}));
    EXPECT_EQ(List(WorkingList::HorLines), (Items{"3", "9"}));
    EXPECT_EQ(List(WorkingList::HorSpaces), Items{"4"});
    EXPECT_EQ(List(WorkingList::Commas), (Items{"0", "2"}));
    EXPECT_FALSE(controls.undoEnabled);
    EXPECT_EQ(S().CurrentProfile(), (SheetProfile{"B", "H", 5, 40, 3, "10,12", "3,9", "4", "0,2",
                                                  66, "1,2", "\\027M\\015", "lp2"}));
    EXPECT_EQ(List(WorkingList::RepeatRows), (Items{"1", "2"}));
    EXPECT_EQ(controls.page[int(PageControl::PageLength)], "66");
    EXPECT_EQ(controls.page[int(PageControl::Setup)], "\\027M\\015");
    EXPECT_EQ(controls.page[int(PageControl::Printer)], "lp2");
}

TEST_F(Store, KeyLackingHorspacesGetsItsDefault) {
    // Eight values: horspaces and the five page values are absent. The load adds these six, which
    // makes the fourteen counted at the end.
    Put(1, {{"startcol", RegistryValue::String("A")},
            {"fincol", RegistryValue::String("F")},
            {"startrow", RegistryValue::Dword(1)},
            {"finrow", RegistryValue::Dword(10)},
            {"tabstart", RegistryValue::Dword(1)},
            {"colswidth", RegistryValue::String("5")},
            {"horlines", RegistryValue::String("2 7")},
            {"commas", RegistryValue::String("")}});
    S().LoadInitialProfile();
    EXPECT_EQ(List(WorkingList::HorSpaces), Items{"1"});
    // The items of "2 7" are separated by a blank, not a comma, and still load as two.
    EXPECT_EQ(List(WorkingList::HorLines), (Items{"2", "7"}));
    const RegistryKey* key = KeyOf(1);
    ASSERT_NE(key->Find("horspaces"), nullptr);
    EXPECT_EQ(*key->Find("horspaces"), RegistryValue::String("1"));
    EXPECT_EQ(key->values.size(), 14u);
}

// SwitchSheet first saves the controls under the old number and then opens the new one. A number
// without a key gets the profile just saved, so edits made on sheet 3 right before the switch end
// up in both keys.
TEST_F(Store, NewSheetNumberStartsAsACopyOfThePreviousProfile) {
    StoreComplete(3, "C", 2);
    S().LoadInitialProfile();
    controls.sheetNumber = "3";
    S().SwitchSheet();
    EXPECT_EQ(Range(RangeEdit::Startcol), "C");
    controls.SetRangeText(RangeEdit::Finrow, "77");
    controls.lists[int(WorkingList::Commas)] = {"1"};
    // No save is called before this switch. Finrow 77 and the commas "1" reach the key of sheet 3
    // because the switch itself stores them.
    controls.sheetNumber = "7";
    S().SwitchSheet();
    // A copy: the next load replaces the document that the key belongs to.
    ASSERT_NE(KeyOf(7), nullptr);
    const RegistryKey key7 = *KeyOf(7);
    const RegistryKey* key3 = KeyOf(3);
    ASSERT_NE(key3, nullptr);
    EXPECT_EQ(key7.values, key3->values);
    EXPECT_EQ(*key7.Find("finrow"), RegistryValue::Dword(77));
    EXPECT_EQ(*key7.Find("commas"), RegistryValue::String("1"));
    EXPECT_EQ(Range(RangeEdit::Startcol), "C");
    EXPECT_EQ(Range(RangeEdit::Finrow), "77");
    EXPECT_EQ(List(WorkingList::Commas), Items{"1"});
    EXPECT_FALSE(controls.undoEnabled);
}

// The number field reports each key typed, so going from 5 to 12 passes through sheet 1. Sheet 12
// is therefore created as a copy of sheet 1, not of sheet 5, and the edit made on 5 is saved by
// the first of the two switches.
TEST_F(Store, TypingTwelveOverFiveSwitchesTwice) {
    StoreComplete(5, "E", 5);
    StoreComplete(1, "K", 11);
    S().LoadInitialProfile();
    controls.sheetNumber = "5";
    S().SwitchSheet();
    controls.SetRangeText(RangeEdit::Startcol, "EE");  // an edit on profile 5
    controls.sheetNumber = "1";                        // the first key typed
    S().SwitchSheet();
    EXPECT_EQ(*KeyOf(5)->Find("startcol"), RegistryValue::String("EE"));
    EXPECT_EQ(Range(RangeEdit::Startcol), "K");
    controls.sheetNumber = "12";
    S().SwitchSheet();
    ASSERT_NE(KeyOf(12), nullptr);
    EXPECT_EQ(KeyOf(12)->values, KeyOf(1)->values);
    EXPECT_EQ(*KeyOf(12)->Find("startcol"), RegistryValue::String("K"));
    EXPECT_EQ(S().CurrentProfile().startrow, 11);
}

TEST_F(Store, ClearedSheetNumberSwitchesToSheetOne) {
    StoreComplete(1, "K", 11);
    StoreComplete(4, "D", 4);
    S().LoadInitialProfile();
    controls.sheetNumber = "4";
    S().SwitchSheet();
    EXPECT_EQ(Range(RangeEdit::Startcol), "D");
    // An empty number field counts as sheet 1. The save that follows must go to list_1 and leave
    // list_4 alone, which shows that the key has changed and not merely the values on display.
    controls.sheetNumber = "";
    S().SwitchSheet();
    EXPECT_EQ(Range(RangeEdit::Startcol), "K");
    controls.SetRangeText(RangeEdit::Startcol, "Q");
    S().SaveProfile();
    EXPECT_EQ(*KeyOf(1)->Find("startcol"), RegistryValue::String("Q"));
    EXPECT_EQ(*KeyOf(4)->Find("startcol"), RegistryValue::String("D"));
}

TEST_F(Store, UndoRestoresTheStoredValues) {
    StoreComplete(1, "B", 5);
    S().LoadInitialProfile();
    EXPECT_FALSE(controls.undoEnabled);
    // Reporting an edit is enough to enable undo; no text has changed yet at this point.
    S().RangeEdited();
    EXPECT_TRUE(controls.undoEnabled);
    controls.SetRangeText(RangeEdit::Finrow, "99");
    controls.lists[int(WorkingList::HorLines)] = {"8"};
    EXPECT_TRUE(controls.undoEnabled);
    // The reload takes ranges and lists alike from the file, so it also takes back the list
    // change, and it disables undo again.
    S().ReloadProfile();
    EXPECT_EQ(Range(RangeEdit::Finrow), "40");
    EXPECT_EQ(List(WorkingList::HorLines), (Items{"3", "9"}));
    EXPECT_FALSE(controls.undoEnabled);
}

TEST_F(Store, ListChangesLeaveUndoAloneAndSavesDisableIt) {
    StoreComplete(1, "B", 5);
    S().LoadInitialProfile();
    // A change to a list does not enable undo, but the next save stores it all the same, as the
    // check of commas below shows.
    controls.SetListItems(WorkingList::Commas, {"3"});
    EXPECT_FALSE(controls.undoEnabled);
    controls.SetRangeText(RangeEdit::Fincol, "G");
    S().SaveProfile();
    EXPECT_FALSE(controls.undoEnabled);
    EXPECT_EQ(*KeyOf(1)->Find("commas"), RegistryValue::String("3"));
    EXPECT_EQ(*KeyOf(1)->Find("fincol"), RegistryValue::String("G"));
}

TEST_F(Store, ReloadWritesAMissingValueFromTheProfile) {
    StoreComplete(1, "B", 5);
    S().LoadInitialProfile();
    // Removes finrow from the file behind the back of the store, which still holds 40 in its
    // profile. The file has a single key here, so the front one is list_1; the callback returns
    // true to have the change written.
    UpdateRegistryFile(file, [](RegistryDocument& d) {
        std::erase_if(d.keys.front().values, [](const auto& v) { return v.first == "finrow"; });
        return true;
    });
    // 55 is a decoy. The missing value must be filled from the profile in memory, 40, and not from
    // the text in the control, since a reload discards what was typed.
    controls.SetRangeText(RangeEdit::Finrow, "55");
    S().ReloadProfile();
    EXPECT_EQ(*KeyOf(1)->Find("finrow"), RegistryValue::Dword(40));
    EXPECT_EQ(Range(RangeEdit::Finrow), "40");
}

// The switch fails in its save, so it never gets to sheet 2. The columns come before startrow and
// are stored; startrow is refused; finrow comes after it and keeps 40. The profile in memory stops
// at the same point as the file.
TEST_F(Store, RowEditHoldingAbcStopsTheSwitch) {
    StoreComplete(1, "B", 5);
    S().LoadInitialProfile();
    controls.SetRangeText(RangeEdit::Startcol, "X");
    controls.SetRangeText(RangeEdit::Fincol, "Y");
    controls.SetRangeText(RangeEdit::Startrow, "abc");
    controls.SetRangeText(RangeEdit::Finrow, "66");
    controls.sheetNumber = "2";
    EXPECT_EQ(MessageOf([&] { S().SwitchSheet(); }), "'abc' is not a valid integer value");
    const RegistryKey* key = KeyOf(1);
    EXPECT_EQ(*key->Find("startcol"), RegistryValue::String("X"));
    EXPECT_EQ(*key->Find("fincol"), RegistryValue::String("Y"));
    EXPECT_EQ(*key->Find("startrow"), RegistryValue::Dword(5));
    EXPECT_EQ(*key->Find("finrow"), RegistryValue::Dword(40));
    EXPECT_EQ(KeyOf(2), nullptr);
    EXPECT_EQ(S().CurrentProfile().startcol, "X");
    EXPECT_EQ(S().CurrentProfile().startrow, 5);
    EXPECT_EQ(S().CurrentProfile().finrow, 40);
    EXPECT_TRUE(controls.undoEnabled);
    // A refused range edit keeps what was typed, unlike a refused page value, whose control goes
    // back to the stored one.
    EXPECT_EQ(Range(RangeEdit::Startrow), "abc");
    // Later saves go to the old key.
    controls.SetRangeText(RangeEdit::Startrow, "  7");
    S().SaveProfile();
    EXPECT_EQ(*KeyOf(1)->Find("startrow"), RegistryValue::Dword(7));
    // The 66 typed before the failed switch was still in its edit, and this save reaches it now
    // that startrow is a number. Leading blanks are accepted, so "  7" is stored as 7.
    EXPECT_EQ(*KeyOf(1)->Find("finrow"), RegistryValue::Dword(66));
    EXPECT_EQ(KeyOf(2), nullptr);
    EXPECT_EQ(Range(RangeEdit::Startrow), "  7");  // a save does not rewrite the edits
    S().ReloadProfile();
    EXPECT_EQ(Range(RangeEdit::Startrow), "7");
}

// The two halves of what a print needs have different sources: CurrentProfile returns the range as
// last loaded or saved, still 5 after 8 is typed, while CurrentLists reads the controls as they
// are now.
TEST_F(Store, PrintUsesTheRangeAsLastSaved) {
    StoreComplete(1, "B", 5);
    S().LoadInitialProfile();
    controls.SetRangeText(RangeEdit::Startrow, "8");
    EXPECT_EQ(S().CurrentProfile().startrow, 5);
    controls.SetListItems(WorkingList::ColsWidth, {"4"});
    EXPECT_EQ(S().CurrentLists().colsWidth, Items{"4"});
}

// What a print does first: the values shown are stored when they differ, a refused one stores
// nothing at all (not even the values before it), and unchanged values write nothing.
TEST_F(Store, CommitStoresWhatIsShownOrNothing) {
    StoreComplete(1, "B", 5);
    S().LoadInitialProfile();
    const std::string unchanged = testing::ReadAll(file);
    const auto written = fs::last_write_time(file);
    S().CommitProfile();
    EXPECT_EQ(testing::ReadAll(file), unchanged);
    EXPECT_EQ(fs::last_write_time(file), written);

    // A valid value placed before the refused one. SaveProfile would store the C and then stop;
    // CommitProfile must leave both the file and the profile in memory at B.
    controls.SetRangeText(RangeEdit::Startcol, "C");
    controls.SetRangeText(RangeEdit::Finrow, "x");
    try {
        S().CommitProfile();
        ADD_FAILURE() << "nothing refused";
    } catch (const RefusedValue& refused) {
        EXPECT_EQ(refused.Where().kind, ValuePlace::Kind::Range);
        EXPECT_EQ(refused.Where().edit, RangeEdit::Finrow);
        EXPECT_STREQ(refused.what(), "'x' is not a valid integer value");
    }
    EXPECT_EQ(testing::ReadAll(file), unchanged);
    EXPECT_EQ(S().CurrentProfile().startcol, "B");
    EXPECT_TRUE(controls.undoEnabled);

    controls.SetRangeText(RangeEdit::Finrow, " 12");
    S().CommitProfile();
    EXPECT_EQ(*KeyOf(1)->Find("startcol"), RegistryValue::String("C"));
    EXPECT_EQ(*KeyOf(1)->Find("finrow"), RegistryValue::Dword(12));
    EXPECT_EQ(S().CurrentProfile().finrow, 12);
    EXPECT_FALSE(controls.undoEnabled);
}

// A save names the place of the value it refuses, for the window to name the field.
TEST_F(Store, SaveRefusesARowEditAtItsPlace) {
    S().LoadInitialProfile();
    // An empty edit is refused as no integer, with the quotes in the message left empty; it is not
    // taken as 0 or as the default.
    controls.SetRangeText(RangeEdit::Tabstart, "");
    try {
        S().SaveProfile();
        ADD_FAILURE() << "nothing refused";
    } catch (const RefusedValue& refused) {
        EXPECT_EQ(refused.Where().kind, ValuePlace::Kind::Range);
        EXPECT_EQ(refused.Where().edit, RangeEdit::Tabstart);
        EXPECT_STREQ(refused.what(), "'' is not a valid integer value");
    }
}

TEST_F(Store, TextWhereAnIntegerBelongs) {
    // Both texts are digits stored with the type of a text. The length decides which failure is
    // reported: "5" as a wrong type, "12345" as data that could not be fetched.
    const std::pair<const char*, const char*> cases[] = {
        {"5", "Invalid data type for 'startrow'"}, {"12345", "Failed to get data for 'startrow'"}};
    for (const auto& [text, message] : cases) {
        Put(1, {{"startcol", RegistryValue::String("B")},
                {"fincol", RegistryValue::String("C")},
                {"startrow", RegistryValue::String(text)}});
        // New controls for each round, so that the empty Startrow checked below cannot be confused
        // with something an earlier round left behind.
        MemoryProfileControls fresh;
        ProfileStore s(fresh, file);
        EXPECT_EQ(MessageOf([&] { s.LoadInitialProfile(); }), message);
        EXPECT_EQ(fresh.range[int(RangeEdit::Startcol)], "B");
        EXPECT_EQ(fresh.range[int(RangeEdit::Fincol)], "C");
        EXPECT_EQ(fresh.range[int(RangeEdit::Startrow)], "");
        EXPECT_TRUE(fresh.undoEnabled);  // the load did not run to its end
        // The profile keeps 0 for startrow, neither the stored text nor the default 1: the load
        // stopped before it could set it.
        EXPECT_EQ(s.CurrentProfile().startrow, 0);
    }
}

// A settings file that cannot be used never stops the start: the profile is the defaults (or
// the file's settings when it can be read), the problem names the file and the line or the
// system's words, and the file is left as it was, also by the saves that follow.
struct SettingsFault {
    const char* name;
    std::function<void(const std::string& file)> make;
    std::string problem;  // with %F for the file
    // True when the file was read but its contents are no valid registry file; false when it
    // cannot be opened or may not be written.
    bool damaged;
    // "K" when the settings in the file could be read, "A" when the defaults had to stand in.
    std::string startcol;  // as the start shows it
};

TEST_F(Store, SettingsFileThatCannotBeUsedLeavesItAloneAndNamesIt) {
    const std::string header =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\n"
        "\"startcol\"=\"K\"\n";
    const auto write = [](const std::string& file, const std::string& text) {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
    };
    const std::vector<SettingsFault> faults = {
        {"cut inside a dword",
         [&](const std::string& f) { write(f, header + "\"finrow\"=dword:000"); },
         "%F: line 5: the file ends in the middle of this line: it was cut short", true, "A"},
        {"garbage", [&](const std::string& f) { write(f, "\x7f\x45LF garbage\n"); },
         "%F: line 1: not a registry file (unknown first line)", true, "A"},
        {"symlink loop",
         [](const std::string& f) {
             // The directory has to exist before the link is made. The link points to itself, so
             // following it never arrives at a file and the system gives up with the error quoted
             // in the message.
             fs::create_directories(fs::path(f).parent_path());
             fs::create_symlink(f, f);
         },
         "Cannot read '%F': Too many levels of symbolic links", false, "A"},
        {"read-only",
         [&](const std::string& f) {
             // Written first and made read-only afterwards, since an ordinary user could not write
             // the text once the permission is gone.
             write(f, header);
             fs::permissions(
                 f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         "The settings file %F is read-only: Rivarad leaves it as it is and works with the "
         "settings in it without saving",
         false, "K"},
    };
    for (const SettingsFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Clears away the file or link of the previous fault, so that each one starts from an
        // empty place.
        fs::remove_all(dir.path() / "Rudev");
        fault.make(file);
        // A link to itself cannot be read, so a fixed word stands in for its contents; for that
        // fault the comparison proves that the link is still a link.
        const auto bytes = [&] {
            return fs::is_symlink(file) ? std::string("link") : ReadAll(file);
        };
        const std::string before = bytes();
        MemoryProfileControls fresh;
        ProfileStore s(fresh, file);
        s.LoadInitialProfile();
        std::string problem = fault.problem;
        problem.replace(problem.find("%F"), 2, file);
        EXPECT_EQ(s.SettingsProblem(), problem);
        EXPECT_EQ(s.SettingsDamaged(), fault.damaged);
        EXPECT_EQ(fresh.range[int(RangeEdit::Startcol)], fault.startcol);
        // The header holds nothing but startcol, so the widths are the defaults even where the
        // file could be read.
        EXPECT_EQ(fresh.lists[int(WorkingList::ColsWidth)], Items(20, "20"));
        // An edit, a save and a switch to a new sheet would each normally write. None of them may
        // throw or touch the file once the start has found it unusable.
        fresh.SetRangeText(RangeEdit::Startcol, "Q");
        s.SaveProfile();
        fresh.sheetNumber = "2";
        s.SwitchSheet();
        EXPECT_EQ(bytes(), before);
        std::error_code error;
        // Gives the owner full rights again after the read-only case. The form with an error code
        // is needed because this call follows links, and the link to itself would make the other
        // form throw.
        fs::permissions(file, fs::perms::owner_all, fs::perm_options::add, error);
    }
}

TEST_F(Store, StartingAfreshKeepsTheDamagedFileBesideTheNewOne) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << "garbage\n";
    MemoryProfileControls fresh;
    ProfileStore s(fresh, file);
    s.LoadInitialProfile();
    ASSERT_TRUE(s.SettingsDamaged());
    // Returns the path the damaged file was moved to. Its ending is not fixed, so the test checks
    // just the beginning: rfind with position 0 can match nowhere but at the start.
    const std::string aside = s.StartAfresh();
    EXPECT_EQ(ReadAll(aside), "garbage\n");
    EXPECT_EQ(aside.rfind(file + ".damaged-", 0), 0u);
    EXPECT_TRUE(s.SettingsProblem().empty());
    EXPECT_EQ(fresh.lists[int(WorkingList::ColsWidth)], Items(20, "20"));
    // The test calls no save, so StartAfresh must itself have written the defaults to the new
    // file.
    EXPECT_EQ(*KeyOf(1)->Find("startcol"), RegistryValue::String("A"));  // written anew
}

TEST_F(Store, AnotherUsersSettingsFileIsLeftAlone) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary)
        << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\n"
           "\"startcol\"=\"K\"\n";
    // The ids need only differ from 0, the user running the test at this point. The file stays
    // readable, which is why the start shows its K and still refuses to write to it.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    const std::string before = ReadAll(file);
    MemoryProfileControls fresh;
    ProfileStore s(fresh, file);
    s.LoadInitialProfile();
    EXPECT_EQ(s.SettingsProblem(), "The settings file " + file +
                                       " belongs to another user: Rivarad leaves it as it is and "
                                       "works with the settings in it without saving");
    EXPECT_EQ(fresh.range[int(RangeEdit::Startcol)], "K");
    s.SaveProfile();
    EXPECT_EQ(ReadAll(file), before);
}

TEST_F(Store, UnwritableDirectoryStartsWithTheDefaultsNamingTheFile) {
    // An ordinary file is used as the configuration directory, so any path below it fails with
    // "Not a directory". That holds for root as well, whom missing permissions would not stop.
    std::ofstream(dir.path() / "plain") << "x";
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "plain").c_str(), 1);
    MemoryProfileControls fresh;
    ProfileStore s(fresh, DefaultRegistryPath());
    s.LoadInitialProfile();
    EXPECT_EQ(s.SettingsProblem(), "Cannot read '" + DefaultRegistryPath() + "': Not a directory");
    EXPECT_EQ(fresh.range[int(RangeEdit::Startcol)], "A");
}

TEST_F(Store, FailedOpenKeepsThePreviousKey) {
    S().LoadInitialProfile();
    // The directory is prepared under another name and then renamed to the name of the lock file,
    // once the lock left by the first load is out of the way.
    fs::create_directory(file + ".lock.tmp");
    // A directory in place of the lock file makes every write fail, for root too.
    fs::remove(file + ".lock");
    fs::rename(file + ".lock.tmp", file + ".lock");
    controls.sheetNumber = "2";
    // Does not throw. With no key for sheet 2 the store stays on sheet 1, and the saves below show
    // it: they name startcol, go to list_1 and leave list_2 absent.
    S().SwitchSheet();  // the save writes nothing new, the new key cannot be created
    EXPECT_EQ(KeyOf(2), nullptr);
    controls.SetRangeText(RangeEdit::Startcol, "Z");
    // The message nests the causes: the value being stored, the registry file, then the lock that
    // could not be opened and the system's words for it.
    EXPECT_EQ(MessageOf([&] { S().SaveProfile(); }), "Failed to set data for 'startcol' in " +
                                                         file + ": Cannot open '" + file +
                                                         ".lock': Is a directory");
    fs::remove(file + ".lock");
    // With the directory gone the same save succeeds. The "Z" was still in its edit, so the
    // failure lost nothing that had been typed.
    S().SaveProfile();
    EXPECT_EQ(*KeyOf(1)->Find("startcol"), RegistryValue::String("Z"));
    EXPECT_EQ(KeyOf(2), nullptr);
}

TEST_F(Store, ReadStoredProfileWritesNothing) {
    const SheetProfile defaults{"A", "F", 1,  10,      1, kTwentyWidths, "1", "1",
                                "",  0,   "", "\\015", ""};
    EXPECT_EQ(ReadStoredProfile(file, 1), defaults);
    // Not even the directory is created by reading, although a first start through the store would
    // create it together with the file.
    EXPECT_FALSE(fs::exists(dir.path() / "Rudev"));
    Put(4, {{"startcol", RegistryValue::String("Q")}, {"finrow", RegistryValue::Dword(99)}});
    const std::string before = ReadAll(file);
    SheetProfile expected = defaults;
    expected.startcol = "Q";
    expected.finrow = 99;
    EXPECT_EQ(ReadStoredProfile(file, 4), expected);
    // A sheet without a key reads as the defaults, not as a copy of another sheet; copying belongs
    // to SwitchSheet.
    EXPECT_EQ(ReadStoredProfile(file, 5), defaults);
    EXPECT_EQ(ReadAll(file), before);
    // Defaults stand in for missing values, not for wrong ones: a text where a number belongs is
    // still reported.
    Put(4, {{"tabstart", RegistryValue::String("5")}});
    EXPECT_EQ(MessageOf([&] { ReadStoredProfile(file, 4); }), "Invalid data type for 'tabstart'");
}

}  // namespace
}  // namespace rivarad
