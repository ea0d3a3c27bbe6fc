// Settings brought over from the Windows tool: registry editor exports in UTF-16LE (version
// 5.00) and in the ANSI code page (REGEDIT4), imported and read back as profiles.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "profile_store.h"
#include "registry.h"
#include "registry_import.h"

#include "support/test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;

// Feeds registry exports to ImportRegistryExport, some from the test data folder and some built in
// the test, and then checks the settings file from three sides. ReadStoredProfile gives the values
// as a profile, ValueOf gives one raw value with its type, and ReadAll gives the bytes on disk.
// The tests of a refused or cancelled import take the bytes beforehand and compare them
// afterwards. LC_ALL has to be set before a REGEDIT4 file is read, because the locale selects the
// code page of its texts.
const fs::path kData = RIVARAD_TEST_DATA;
const std::string kUtf16 = (kData / "profile_export_utf16.reg").string();
const std::string kRegedit4 = (kData / "profile_export_regedit4.reg").string();
const std::string kBroken = (kData / "profile_export_broken.reg").string();
const std::string kTwentyWidths = "20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20,20";

// Gives each test a temporary directory of its own and a settings path inside it. The settings
// file itself does not exist until a test or an import writes it.
class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("LC_ALL", "ru_RU.UTF-8", 1);  // the ANSI page of REGEDIT4 files: 1251
        // Creates the folder but not the file: several tests copy or write straight to the
        // settings path and would fail without its parent.
        fs::create_directories(fs::path(file).parent_path());
    }
    // The variable belongs to the whole process. Removing it keeps the last locale of the code
    // page table from reaching a later test.
    void TearDown() override { ::unsetenv("LC_ALL"); }

    // Reads one raw value through a fresh Registry. The key is opened without creating it, so a
    // lookup does not add to the file. A missing key and a missing value both give a default
    // RegistryValue, which makes the comparison fail instead of the read.
    RegistryValue ValueOf(int sheet, const std::string& name) {
        Registry reg(file);
        if (!reg.OpenKey(ProfileKeyPath(sheet), false))
            return {};
        return reg.ReadValue(name).value_or(RegistryValue{});
    }

    // Must stay ahead of the path below: members are initialised in the order of declaration, and
    // the path is built from this directory.
    TempDir dir;
    std::string file = (dir.path() / "Rudev" / "Rivarad.reg").string();
};

TEST_F(ImportTest, Utf16ExportComesOverWithItsTypes) {
    {
        // Seeds three cases for the merge: a value the export also has, a value of the same key
        // that it lacks, and a whole profile it does not mention. The first must be replaced and
        // the other two must survive.
        Registry reg(file);
        ASSERT_TRUE(reg.OpenKey(ProfileKeyPath(1), true));
        reg.WriteString("startcol", "OLD");
        reg.WriteString("mine", "kept");
        ASSERT_TRUE(reg.OpenKey(ProfileKeyPath(5), true));
        reg.WriteInteger("finrow", 5);
    }
    // The result counts the profile keys taken from the export, here list_1 and list_2, and not
    // the values.
    EXPECT_EQ(ImportRegistryExport(kUtf16, file), 2);
    EXPECT_EQ(ReadStoredProfile(file, 1),
              (SheetProfile{"B", "G", 3, 25, 4, "10,8,8", "3,4", "", "0,2,2", 0, "", "\\015", ""}));
    EXPECT_EQ(ValueOf(1, "mine"), RegistryValue::String("kept"));
    EXPECT_EQ(ValueOf(5, "finrow"), RegistryValue::Dword(5));
    // list_2 keeps the REG_EXPAND_SZ type; a text value reads it unexpanded.
    EXPECT_EQ(ValueOf(2, "startcol"), (RegistryValue{REG_EXPAND_SZ, std::string("AA\0", 3)}));
    const SheetProfile two = ReadStoredProfile(file, 2);
    EXPECT_EQ(two.startcol, "AA");
    EXPECT_EQ(two.startrow, -1);
    EXPECT_EQ(ItemsOfCommaText(two.colswidth), std::vector<std::string>(15, "30"));
    EXPECT_EQ(two.finrow, 10);  // missing from the export: the start-up default
    EXPECT_EQ(ValueOf(2, "note"), RegistryValue::String("Отчёт \"за\" год \\ 2"));
    std::string blob;
    // Bytes 0 to 39 include NUL, line feed and other control codes, so binary data that was
    // treated as text on the way would show here.
    for (int i = 0; i < 40; ++i)
        blob += char(i);
    EXPECT_EQ(ValueOf(2, "blob"), (RegistryValue{REG_BINARY, blob}));
    // Keys outside the tool's own are left out.
    const RegistryDocument doc = LoadRegistryFile(file);
    // Searches the paths of the saved document itself, because ReadStoredProfile and ValueOf look
    // at numbered profiles and would not notice a foreign key.
    for (const RegistryKey& key : doc.keys) {
        EXPECT_EQ(key.path.find("Other"), std::string::npos);
        EXPECT_EQ(key.path.find("HKEY_LOCAL_MACHINE"), std::string::npos);
        EXPECT_EQ(key.path.find("RivaradOld"), std::string::npos);
    }
    // Our own file stays UTF-8 in the editor's syntax.
    EXPECT_TRUE(ReadAll(file).starts_with("Windows Registry Editor Version 5.00\n\n"));
    // A second import changes nothing.
    const std::string after = ReadAll(file);
    // Still 2 although nothing differs any more: the count is of keys found in the export, not of
    // keys changed.
    EXPECT_EQ(ImportRegistryExport(kUtf16, file), 2);
    EXPECT_EQ(ReadAll(file), after);
}

TEST_F(ImportTest, Regedit4ExportInTheAnsiPage) {
    // Relies on the Russian locale from SetUp. Under another code page the Cyrillic column letter
    // and note below would come out as different characters.
    EXPECT_EQ(ImportRegistryExport(kRegedit4, file), 2);
    EXPECT_EQ(ReadStoredProfile(file, 3),
              (SheetProfile{"C", "Ж", 2, 100, 5, "12,12,30", "2", "7 9", "", 0, "", "\\015", ""}));
    EXPECT_EQ(ValueOf(3, "note"), RegistryValue::String("Ведомость"));
    EXPECT_EQ(ValueOf(3, "colswidth").type, REG_EXPAND_SZ);
}

TEST_F(ImportTest, AnExportCopiedOverTheSettingsFileIsRead) {
    // No import takes place here: the UTF-16 export itself becomes the settings file, so the
    // ordinary reading path has to recognise its encoding.
    fs::copy_file(kUtf16, file);
    EXPECT_EQ(ReadStoredProfile(file, 1).finrow, 25);
    // The store starts on it, writing only what is missing, then keeps it in UTF-8.
    MemoryProfileControls controls;
    ProfileStore store(controls, file);
    // Loads profile 1 into the controls. It has to come before the edit below, since SaveProfile
    // writes back what the controls hold.
    store.LoadInitialProfile();
    EXPECT_EQ(controls.range[int(RangeEdit::Startcol)], "B");
    // The list must have no items at all, which is different from one empty item.
    EXPECT_EQ(controls.lists[int(WorkingList::HorSpaces)], std::vector<std::string>{});
    controls.SetRangeText(RangeEdit::Startcol, "D");
    store.SaveProfile();
    // Compares raw bytes, so it would fail if the save had kept the UTF-16 encoding of the copied
    // file.
    EXPECT_TRUE(ReadAll(file).starts_with("Windows Registry Editor Version 5.00\n"));
    EXPECT_EQ(ReadStoredProfile(file, 1).startcol, "D");
    EXPECT_EQ(ValueOf(2, "note"), RegistryValue::String("Отчёт \"за\" год \\ 2"));

    // copy_file without options refuses an existing target, so the saved file has to go first.
    fs::remove(file);
    fs::copy_file(kRegedit4, file);
    EXPECT_EQ(ReadStoredProfile(file, 3).fincol, "Ж");
}

TEST_F(ImportTest, BrokenExportIsRefusedWithItsLine) {
    // Puts real content into the settings file first, so that the comparisons below can show a
    // partial write.
    EXPECT_EQ(ImportRegistryExport(kRegedit4, file), 2);
    const std::string before = ReadAll(file);
    EXPECT_EQ(MessageOf([&] { ImportRegistryExport(kBroken, file); }),
              kBroken + ": line 6: invalid hex digit in a dword");
    EXPECT_EQ(ReadAll(file), before);
    // MessageOf gives "(no failure)" when nothing is thrown. The check asks just for some failure
    // and leaves the wording open.
    EXPECT_NE(MessageOf([&] { ImportRegistryExport((kData / "missing.reg").string(), file); }),
              "(no failure)");
    EXPECT_EQ(ReadAll(file), before);
}

TEST_F(ImportTest, BrokenSettingsFileIsNotOverwrittenByAnImport) {
    const std::string broken =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\nx\n";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the import opens the file.
    std::ofstream(file, std::ios::binary) << broken;
    EXPECT_EQ(MessageOf([&] { ImportRegistryExport(kUtf16, file); }),
              file + ": line 4: value line must begin with a quoted name or @");
    EXPECT_EQ(ReadAll(file), broken);
}

// A REGEDIT4 export is read in the ANSI page that the printer pairs with the locale, both in
// quoted texts and in hex(2) texts.
TEST_F(ImportTest, Regedit4TextsFollowTheLocaleOfThePrinterTable) {
    struct Case {
        const char* locale;
        std::string bytes;
        std::string text;
    };
    // Most rows use the same bytes C8 D0, so the result tells the pages apart: ИР for a Cyrillic
    // page, ČĐ for a Central European one, ÈÐ for a Western one. The part after @ can change the
    // choice, as sr_RS and sr_RS@latin show, and the language is matched without regard to case.
    const Case cases[] = {
        {"ru_RU.UTF-8", "\xC2\xE5\xE4", "Вед"},
        {"RU_RU.UTF-8", "\xC8\xD0", "ИР"},
        {"uk_UA", "\xC8\xD0", "ИР"},
        {"sr_RS.UTF-8", "\xC8\xD0", "ИР"},
        {"sr_RS.UTF-8@latin", "\xC8\xD0", "ČĐ"},
        {"pl_PL.UTF-8", "\xC8\xD0", "ČĐ"},
        {"de_DE.UTF-8", "\xC8\xD0", "ÈÐ"},
        {"en_US.UTF-8", "\xC8\xD0", "ÈÐ"},
        {"C", "\xC8\xD0", "ÈÐ"},
        {"uz_UZ.UTF-8", "\xC8\xD0", "ÈÐ"},
        {"uz_UZ@cyrillic", "\xC8\xD0", "ИР"},
        {"az_AZ.UTF-8", "\xC8\xD0", "ÈĞ"},
        {"az_AZ.UTF-8@cyrillic", "\xC8\xD0", "ИР"},
        {"tr_TR", "\xC8\xD0", "ÈĞ"},
        {"el_GR", "\xC8\xD0", "ΘΠ"},
        {"he_IL.UTF-8", "\xF9\xEC\xE5\xED", "שלום"},
        {"ar_EG", "\xC8\xD0", "بذ"},
        {"lt_LT", "\xC8\xD0", "ČŠ"},
    };
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        std::string hex;
        // The terminating NUL belongs to the data of a REG_EXPAND_SZ value. C8 D0 becomes
        // "c8,d0,00," here, and the last comma is dropped after the loop.
        for (char b : c.bytes + '\0') {
            char digits[4];
            // Without the cast a negative char would be widened to ffffffc8 and cut off by the
            // buffer, which has room for two digits, a comma and the NUL.
            std::snprintf(digits, sizeof digits, "%02x,", static_cast<unsigned char>(b));
            hex += digits;
        }
        hex.pop_back();
        // Without a byte-order mark the whole file is in the ANSI page; with the UTF-8 mark the
        // quoted texts are UTF-8 and the hex(2) bytes still ANSI.
        for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
            SCOPED_TRACE(c.locale + std::string(mark.empty() ? "" : ", with the mark"));
            const fs::path export_ = dir.path() / "export.reg";
            WriteAll(export_, mark + "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER" + ProfileKeyPath(7) +
                                  "]\r\n\"note\"=\"" + (mark.empty() ? c.bytes : c.text) +
                                  "\"\r\n\"hexnote\"=hex(2):" + hex + "\r\n");
            // Each round starts without a settings file, so a value left by the previous locale
            // cannot satisfy the checks.
            fs::remove(file);
            ASSERT_EQ(ImportRegistryExport(export_.string(), file), 1);
            EXPECT_EQ(ValueOf(7, "note"), RegistryValue::String(c.text));
            EXPECT_EQ(ValueOf(7, "hexnote"), (RegistryValue{REG_EXPAND_SZ, c.text + '\0'}));
        }
    }
}

TEST_F(ImportTest, AFolderOrAnEmptyFileIsRefusedNamingIt) {
    EXPECT_EQ(ImportRegistryExport(kRegedit4, file), 2);
    const std::string before = ReadAll(file);
    const fs::path empty = dir.path() / "empty.reg";
    const fs::path blank = dir.path() / "blank.reg";
    WriteAll(empty, "");
    // Line ends, a space and a tab count as an empty file too.
    WriteAll(blank, "\r\n \t\r\n");
    const std::string folder = dir.path().string();
    EXPECT_EQ(MessageOf([&] { ImportRegistryExport(folder, file); }),
              "Cannot import " + folder + ": it is a folder");
    for (const fs::path& p : {empty, blank}) {
        EXPECT_EQ(MessageOf([&] { ImportRegistryExport(p.string(), file); }),
                  "Cannot import " + p.string() + ": the file is empty");
    }
    EXPECT_EQ(ReadAll(file), before);
}

// An export of many keys, their values different from the stored ones.
std::string LargeExport(int keys) {
    std::string text = "REGEDIT4\r\n";
    // Each key adds a blank line, a key line and a value line, so 5000 keys and the header make
    // 15001 lines.
    for (int k = 1; k <= keys; ++k) {
        text += "\r\n[HKEY_CURRENT_USER" + ProfileKeyPath(k) + "]\r\n\"startcol\"=\"Z\"\r\n";
    }
    return text;
}

TEST_F(ImportTest, ACancelledImportWritesNothing) {
    EXPECT_EQ(ImportRegistryExport(kRegedit4, file), 2);
    const std::string before = ReadAll(file);
    const fs::path large = dir.path() / "large.reg";
    WriteAll(large, LargeExport(5000));
    const std::string message =
        "The import of " + large.string() + " was interrupted; the settings were left unchanged";
    // Cancelled while the export is read, and at the last moment before the write.
    int asked = 0;
    // Answers yes to the first question, which stops the import during the parse.
    EXPECT_EQ(MessageOf([&] { ImportRegistryExport(large.string(), file, [&] { return true; }); }),
              message);
    // Answers no three times and yes the fourth time. The counter read afterwards also shows that
    // nothing was asked after the yes.
    EXPECT_EQ(
        MessageOf([&] { ImportRegistryExport(large.string(), file, [&] { return ++asked > 3; }); }),
        message);
    EXPECT_EQ(asked, 4);  // three times during the parse of 15000 lines, then before the write
    EXPECT_EQ(ReadAll(file), before);
    // The same export goes through when the callback keeps answering no, so the refusals above
    // came from the cancelling and not from the text.
    EXPECT_EQ(ImportRegistryExport(large.string(), file, [] { return false; }), 5000);
    EXPECT_EQ(ReadStoredProfile(file, 4321).startcol, "Z");
}

}  // namespace
}  // namespace rivarad
