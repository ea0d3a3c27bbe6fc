// A whole print against a real headless office and a private cupsd: a workbook made through the
// office is printed through the print command, and the bytes that reach the capture printer,
// job by job, equal tests/data/report_end_to_end.jobs; rivarad-print gives the same bytes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "cups_printer.h"
#include "end_to_end_book.h"
#include "office_app.h"
#include "print_command.h"
#include "private_cupsd.h"
#include "private_office.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;

using end_to_end::ExpectedJobs;
using end_to_end::Fixture;
using end_to_end::JobsOf;
using end_to_end::ReadFile;
using end_to_end::Request;

// The same profile as a UTF-8 export of the Windows registry editor, for sheet 3.
const char* const kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_3]\r\n"
    "\"startcol\"=\"A\"\r\n"
    "\"fincol\"=\"C\"\r\n"
    "\"startrow\"=dword:00000001\r\n"
    "\"finrow\"=dword:00000006\r\n"
    "\"tabstart\"=dword:00000002\r\n"
    "\"colswidth\"=\"10,6,9\"\r\n"
    "\"horlines\"=\"2,3,6\"\r\n"
    "\"horspaces\"=\"6\"\r\n"
    "\"commas\"=\"0,1,2\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_4]\r\n"
    "\"startcol\"=\"B\"\r\n"
    "\r\n";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class EndToEndTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { cupsd_ = new test::PrivateCupsd(); }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }

    EndToEndTest() : office_(testing::PrivateOffice::Shared()), converter_(CodePages{1251, 866}) {
        book_ = dir_ / "Книга.xls";
        testing::SaveWorkbook(office_, Fixture(), book_);
        text_.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
        text_.codePages = &converter_;
    }

    // Runs rivarad-print with a home, settings and locale of the test's own.
    Outcome RunTool(const std::vector<std::string>& args, const fs::path& cwd = {}) {
        const fs::path home = dir_ / "home";
        fs::create_directories(home);
        const fs::path out = dir_ / "out";
        const fs::path err = dir_ / "err";
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "LC_ALL" &&
                name != "DISPLAY" && name != "WAYLAND_DISPLAY") {
                env.push_back(entry);
            }
        }
        env.push_back("HOME=" + home.string());
        env.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
        env.push_back("LC_ALL=ru_RU.UTF-8");
        std::vector<std::string> all = {RIVARAD_PRINT_EXE};
        all.insert(all.end(), args.begin(), args.end());
        auto pointers = [](std::vector<std::string>& texts) {
            std::vector<char*> result;
            for (auto& text : texts) {
                result.push_back(text.data());
            }
            result.push_back(nullptr);
            return result;
        };
        std::vector<char*> argv = pointers(all);
        std::vector<char*> envp = pointers(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (!cwd.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        }
        pid_t pid = 0;
        Outcome outcome;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return outcome;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadFile(out);
        outcome.err = ReadFile(err);
        return outcome;
    }

    std::vector<std::string> ToolArgs(std::vector<std::string> args) {
        std::vector<std::string> all = {"--pipe", office_.Options().pipeName};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    void WriteExport() { std::ofstream(dir_ / "settings.reg", std::ios::binary) << kExport; }

    static test::PrivateCupsd* cupsd_;
    testing::PrivateOffice& office_;
    testing::TempDir dir_;
    fs::path book_;
    CodePageConverter converter_;
    TextContext text_;
};

test::PrivateCupsd* EndToEndTest::cupsd_ = nullptr;

TEST_F(EndToEndTest, PrintCommandSendsTheExpectedJobsToThePrinter) {
    const auto expected = ExpectedJobs();
    ASSERT_EQ(expected.size(), 15u);
    const std::size_t before = cupsd_->Jobs().size();
    CupsPrinter printer;
    const fs::path printFile = dir_ / "ToPrint.txt";
    PrintCommand command([this] { return CreateOfficeApp(office_.Options()); }, printer,
                         printFile.string(), text_);
    command.Run(Request(book_));
    EXPECT_EQ(command.HeldApp(), nullptr);
    auto jobs = cupsd_->WaitForJobs(before + expected.size());
    ASSERT_GE(jobs.size(), before);
    jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(jobs, expected);
    // The print file holds the same lines, without the five line feeds.
    std::string file;
    for (std::size_t i = 0; i + 5 < expected.size(); ++i) {
        file += expected[i];
    }
    EXPECT_EQ(ReadFile(printFile), file);
}

TEST_F(EndToEndTest, CommandLineWritesTheSameBytesToStandardOutput) {
    WriteExport();
    const Outcome run = RunTool(ToolArgs({"--import", (dir_ / "settings.reg").string(), "--sheet",
                                          "3", "--stdout", book_.string()}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Imported 2 profiles from " + (dir_ / "settings.reg").string() + "\n");
    EXPECT_EQ(JobsOf(run.out), ExpectedJobs());
    // The print file in the tool's home holds the lines as well.
    EXPECT_EQ(ReadFile(dir_ / "home" / "ToPrint.txt").size() + 5, run.out.size());
}

TEST_F(EndToEndTest, CommandLinePrintsTheSameJobs) {
    WriteExport();
    ASSERT_EQ(RunTool(ToolArgs({"--import", (dir_ / "settings.reg").string()})).status, 0);
    const std::size_t before = cupsd_->Jobs().size();
    // The relative path is made absolute against the working directory.
    const Outcome run = RunTool(ToolArgs({"--sheet", "3", book_.filename().string()}), dir_.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const auto expected = ExpectedJobs();
    auto jobs = cupsd_->WaitForJobs(before + expected.size());
    jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(jobs, expected);
}

TEST_F(EndToEndTest, CommandLineFailuresShowTheErrorBoxText) {
    // No workbook is open in the private office.
    Outcome run = RunTool(ToolArgs({"--active", "--stdout"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Нет активной книги.\n");
    EXPECT_EQ(run.out, "");

    // The mask as the workbook: the office's own error, with its full stop rule.
    run = RunTool(ToolArgs({"--stdout", (dir_ / "*.xls").string()}));
    EXPECT_EQ(run.status, 1);
    ASSERT_GE(run.err.size(), 2u);
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_LE(static_cast<unsigned char>(run.err[run.err.size() - 2]), '.');
    EXPECT_EQ(run.out, "");

    // A sheet number without a stored profile uses the defaults, which print this workbook.
    run = RunTool(ToolArgs({"--sheet", "42", "--stdout", book_.string()}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 3), "\x0f\r\n");
}

TEST_F(EndToEndTest, CommandLineUsage) {
    Outcome run = RunTool({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, ::testing::HasSubstr("--stdout"));
    EXPECT_THAT(run.out, ::testing::HasSubstr("--sheet N"));
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"--sheet"},
                                                                  {"--sheet", "0", "a.xls"},
                                                                  {"--sheet", "x", "a.xls"},
                                                                  {"--frobnicate", "a.xls"},
                                                                  {"--active", "a.xls"},
                                                                  {"a.xls", "b.xls"}}) {
        run = RunTool(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_THAT(run.err, ::testing::HasSubstr("Usage: rivarad-print"));
    }
}

}  // namespace
}  // namespace rivarad
