// rivarad-print and the printer's code page: a Cyrillic CSV under an English locale prints in
// CP866 when --codepage or the profile asks for it, byte for byte, and in the locale's CP437
// with "?" otherwise, the count of them said on standard error in the user's language.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Sheet 1 without a code page, sheet 2 with CP866 (0x362): columns A to B, rows 1 to 2.
std::string Settings() {
    std::string settings = "REGEDIT4\r\n";
    for (const char* sheet : {"1", "2"}) {
        settings +=
            std::string("\r\n[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_") +
            sheet +
            "]\r\n"
            "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
            "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000002\r\n"
            "\"tabstart\"=dword:00000001\r\n\"colswidth\"=\"8,5\"\r\n"
            "\"horlines\"=\"\"\r\n\"horspaces\"=\"\"\r\n\"commas\"=\"0,0\"\r\n";
        if (std::string(sheet) == "2") {
            settings += "\"codepage\"=dword:00000362\r\n";
        }
    }
    return settings;
}

const std::string kCp866 = "\x0f\r\n \x8C\xA8\xE0        1\r\n \x84\xA0         2\r\n\n\n\n\n\n";
const std::string kCp437 = "\x0f\r\n ???        1\r\n ??         2\r\n\n\n\n\n\n";

class CodePagePrintTest : public ::testing::Test {
  protected:
    CodePagePrintTest() : pipe_("rivarad-codepage-" + std::to_string(getpid())) {
        std::ofstream(dir_ / "settings.reg", std::ios::binary) << Settings();
        std::ofstream(dir_ / "book.csv", std::ios::binary) << "Мир,1\nДа,2\n";
        EXPECT_EQ(Run({"--import", (dir_ / "settings.reg").string()}).status, 0);
    }

    testing::ToolOutcome Run(std::vector<std::string> args, const std::string& language = "en") {
        const fs::path home = dir_ / "home";
        fs::create_directories(home);
        std::vector<std::string> all = {RIVARAD_PRINT_EXE, "--pipe", pipe_};
        all.insert(all.end(), args.begin(), args.end());
        return testing::WaitForTool(testing::StartTool(
            all,
            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
             "LC_ALL=en_US.UTF-8", "LANGUAGE=" + language,
             // No scheduler answers: the printer sets no code page of its own.
             "CUPS_SERVER=" + (dir_ / "no-cupsd.sock").string()},
            dir_ / "run.out", dir_ / "run.err"));
    }

    std::string Book() const { return (dir_ / "book.csv").string(); }

    testing::TempDir dir_;
    std::string pipe_;
};

TEST_F(CodePagePrintTest, CyrillicUnderAnEnglishLocale) {
    // For one print, whatever the profile says.
    testing::ToolOutcome run = Run({"--stdout", "--codepage", "866", Book()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kCp866);
    EXPECT_EQ(run.err, "");

    // The profile's page.
    run = Run({"--sheet", "2", "--stdout", Book()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kCp866);

    // --codepage 0 is the locale's page, over the profile's; the count of "?" is said.
    run = Run({"--sheet", "2", "--stdout", "--codepage", "0", Book()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kCp437);
    EXPECT_EQ(run.err, "5 characters are not in code page 437 and print as \"?\"\n");

    // A profile without a page prints as before, and the text file is decoded in that page.
    run = Run({"--output", (dir_ / "out.txt").string(), Book()}, "ru");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::ReadAll(dir_ / "out.txt"), " ???        1\n ??         2\n");
    EXPECT_EQ(run.err, "В кодовой странице 437 нет 5 символов, они печатаются как \"?\"\n");
    run = Run({"--sheet", "2", "--output", (dir_ / "out.txt").string(), Book()});
    EXPECT_EQ(testing::ReadAll(dir_ / "out.txt"), " Мир        1\n Да         2\n");
}

TEST_F(CodePagePrintTest, EachWorkbookOfARunIsNamedWithItsCount) {
    const std::string other = (dir_ / "other.csv").string();
    std::ofstream(other, std::ios::binary) << "Да,1\n";
    const testing::ToolOutcome run = Run({"--stdout", Book(), other});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, Book() + ": 5 characters are not in code page 437 and print as \"?\"\n" +
                           other + ": 2 characters are not in code page 437 and print as \"?\"\n");
}

TEST_F(CodePagePrintTest, UnknownPageIsAWrongCommandLine) {
    const testing::ToolOutcome run = Run({"--stdout", "--codepage", "1251", Book()});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("Code page '1251' is not one Rivarad has"));
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace rivarad
