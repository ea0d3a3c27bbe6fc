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
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "cups_printer.h"
#include "office_app.h"
#include "print_command.h"
#include "private_cupsd.h"
#include "private_office.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using testing::FixtureCell;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The jobs of a print file's bytes: one per line with its CR LF, and each lone LF a job.
std::vector<std::string> JobsOf(const std::string& bytes) {
    std::vector<std::string> jobs;
    std::string job;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        job += bytes[i];
        if (bytes[i] == '\n') {
            jobs.push_back(job);
            job.clear();
        }
    }
    if (!job.empty()) {
        jobs.push_back(job);
    }
    return jobs;
}

std::vector<std::string> ExpectedJobs() {
    return JobsOf(ReadFile(fs::path(RIVARAD_TEST_DATA) / "report_end_to_end.jobs"));
}

// Numbers, texts, a header row, a hidden row, Cyrillic, a text that spills, a formula.
testing::WorkbookFixture Fixture() {
    testing::WorkbookFixture book;
    book.sheets[0].cells = {
        FixtureCell::Text("A1", " Товар "),
        FixtureCell::Text("B1", "Кол-во"),
        FixtureCell::Text("A2", "Чай"),
        FixtureCell::Number("B2", 12),
        FixtureCell::Number("C2", 3.5),
        FixtureCell::Text("A3", "hidden"),
        FixtureCell::Number("B3", 1),
        FixtureCell::Number("C3", 2),
        FixtureCell::Text("A4", "Coffee beans, extra long"),
        FixtureCell::Number("C4", 1234.5678),
        FixtureCell::Text("A5", "Сахар"),
        FixtureCell::Number("B5", 0.5),
        FixtureCell::Number("C5", -2.25),
        FixtureCell::Text("A6", "Итого"),
        FixtureCell::Formula("B6", "=B2+B5"),
        FixtureCell::Text("C6", "n/a"),
    };
    book.sheets[0].hiddenRows = {3};
    return book;
}

PrintRequest Request(const fs::path& workbook) {
    PrintRequest request;
    request.profile.startcol = "A";
    request.profile.fincol = "C";
    request.profile.startrow = 1;
    request.profile.finrow = 6;
    request.profile.tabstart = 2;
    request.lists = {{"10", "6", "9"}, {"2", "3", "6"}, {"6"}, {"0", "1", "2"}};
    request.workbookPath = workbook.string();
    return request;
}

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
    Outcome RunTool(const std::vector<std::string>& args, const fs::path& cwd = {},
                    const std::string& locale = "LC_ALL=ru_RU.UTF-8") {
        const fs::path home = dir_ / "home";
        fs::create_directories(home);
        const fs::path out = dir_ / "out";
        const fs::path err = dir_ / "err";
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "LC_ALL" && name != "LANG" &&
                name != "DISPLAY" && name != "WAYLAND_DISPLAY") {
                env.push_back(entry);
            }
        }
        env.push_back("HOME=" + home.string());
        env.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
        env.push_back(locale);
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

TEST_F(EndToEndTest, CommandLineRefusesFilesThatGiveNoWorkbookNamingThem) {
    const fs::path folder = dir_ / "folder.xls";
    fs::create_directory(folder);
    const fs::path empty = dir_ / "empty.xlsx";
    std::ofstream(empty).close();
    testing::WorkbookFixture secret = Fixture();
    secret.password = "pw";
    const fs::path ods = dir_ / "secret.ods";
    const fs::path xls = dir_ / "secret.xls";
    testing::SaveWorkbook(office_, secret, ods);
    testing::SaveWorkbook(office_, secret, xls);
    const fs::path printFile = dir_ / "home" / "ToPrint.txt";
    const struct {
        fs::path file;
        std::string reason;
        bool officeAsked;  // only then is the print file made afresh
    } cases[] = {
        {dir_ / "missing.xls", "there is no such file", false},
        {folder, "it is a folder, not a workbook file", false},
        {empty, "the file is empty", false},
        {ods, "the workbook is protected by a password", false},
        {xls, "the workbook is protected by a password", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        fs::create_directories(printFile.parent_path());
        std::ofstream(printFile, std::ios::binary) << "the last print";
        const Outcome run = RunTool(ToolArgs({"--stdout", c.file.string()}));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Cannot open " + c.file.string() + ": " + c.reason + ".\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFile(printFile), c.officeAsked ? "\x0f\r\n" : "the last print");
    }
}

TEST_F(EndToEndTest, FileNamesReachTheOfficeAsTheirBytes) {
    const fs::path utf8 = dir_ / "Отчёт за май.xls";
    // The name in the Windows Cyrillic page, as an old archive may hold it.
    const fs::path ansi = dir_ / std::string("\xCE\xF2\xF7\xB8\xF2.xls");
    const fs::path plain = dir_ / "plain.xls";
    fs::copy_file(book_, utf8);
    fs::copy_file(book_, ansi);
    fs::copy_file(book_, plain);
    WriteExport();
    ASSERT_EQ(RunTool(ToolArgs({"--import", (dir_ / "settings.reg").string()})).status, 0);
    // Each locale prints in its own code pages: the name of the file changes nothing.
    for (const char* locale : {"LANG=C", "LC_ALL=ru_RU.UTF-8", "LANG=C.UTF-8"}) {
        const Outcome expected =
            RunTool(ToolArgs({"--sheet", "3", "--stdout", plain.string()}), {}, locale);
        ASSERT_EQ(expected.status, 0) << expected.err;
        ASSERT_EQ(JobsOf(expected.out).size(), ExpectedJobs().size());
        for (const fs::path& file : {utf8, ansi}) {
            SCOPED_TRACE(file.string() + " " + locale);
            const Outcome run =
                RunTool(ToolArgs({"--sheet", "3", "--stdout", file.string()}), {}, locale);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, expected.out);
        }
    }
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
