// A whole print against a real headless office and a private cupsd: a workbook made through the
// office is printed through the print command, and the bytes that reach the capture printer,
// job by job, equal tests/data/report_end_to_end.jobs; rivarad-print gives the same bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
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

// The same profile for sheet 5 with pages of four lines, row 1 repeated, 12 cpi condensed and
// the second printer.
const char* const kPagedExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_5]\r\n"
    "\"startcol\"=\"A\"\r\n"
    "\"fincol\"=\"C\"\r\n"
    "\"startrow\"=dword:00000001\r\n"
    "\"finrow\"=dword:00000006\r\n"
    "\"tabstart\"=dword:00000002\r\n"
    "\"colswidth\"=\"10,6,9\"\r\n"
    "\"horlines\"=\"2,3,6\"\r\n"
    "\"horspaces\"=\"6\"\r\n"
    "\"commas\"=\"0,1,2\"\r\n"
    "\"pagelength\"=dword:00000004\r\n"
    "\"repeatrows\"=\"1\"\r\n"
    "\"setup\"=\"\\\\027M\\\\015\"\r\n"
    "\"printer\"=\"second\"\r\n"
    "\r\n";

// Name of the extra queue, equal to the printer value in the sheet 5 profile of kPagedExport.
// SetUpTestSuite must create the queue under exactly this name, or jobs for sheet 5 have nowhere
// to arrive.
const char kSecond[] = "second";

using Outcome = testing::ToolOutcome;

// The print server lives as long as the suite and the office is shared too, while the directory,
// the workbook and the code page converter are made anew for each test. Jobs therefore pile up in
// the queues from test to test, so a test notes the count before it prints and looks only at what
// comes after.
class EndToEndTest : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite. The second queue is added next to the default
    // one, so tests can tell which of the two a job reached.
    static void SetUpTestSuite() {
        cupsd_ = new testing::PrivateCupsd();
        cupsd_->AddQueue(kSecond);
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }

    // Members are built in the order of their declaration, so dir_ is ready before the body saves
    // the workbook into it. text_ keeps a bare pointer to converter_, which is declared before it
    // and so is destroyed after it; keep that order.
    EndToEndTest() : office_(testing::PrivateOffice::Shared()), converter_(CodePages{1251, 866}) {
        book_ = dir_ / "Книга.xls";
        testing::SaveWorkbook(office_, Fixture(), book_);
        text_.locale = NumberLocale{',', ' ', "dd.MM.yyyy"};
        text_.codePages = &converter_;
    }

    // Runs rivarad-print with a home, settings and locale of the test's own.
    Outcome RunTool(const std::vector<std::string>& args, const fs::path& cwd = {},
                    const std::string& locale = "LC_ALL=ru_RU.UTF-8") {
        // Home and settings lie inside the test's directory and stay there between calls. A
        // profile imported by one run is found by the next run of the same test, and the print
        // file of a run can be read at home/ToPrint.txt.
        const fs::path home = dir_ / "home";
        fs::create_directories(home);
        std::vector<std::string> all = {RIVARAD_PRINT_EXE};
        all.insert(all.end(), args.begin(), args.end());
        // Every run writes to the same out and err files, so runs must follow one another; waiting
        // here for the tool to end sees to that.
        return testing::WaitForTool(testing::StartTool(
            all, {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(), locale},
            dir_ / "out", dir_ / "err", cwd));
    }

    // Points the tool at the private office by its pipe name. Tests that should end before an
    // office is needed, such as --version and the usage errors, call RunTool without it.
    std::vector<std::string> ToolArgs(std::vector<std::string> args) {
        std::vector<std::string> all = {"--pipe", office_.Options().pipeName};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before a tool run reads it.
    void WriteExport() { std::ofstream(dir_ / "settings.reg", std::ios::binary) << kExport; }
    // Imports both exports into the tool's settings.
    void ImportBoth() {
        // ASSERT_EQ needs a function that returns void, and a failure leaves only this helper: the
        // calling test goes on with the failure recorded.
        WriteExport();
        std::ofstream(dir_ / "paged.reg", std::ios::binary) << kPagedExport;
        ASSERT_EQ(RunTool(ToolArgs({"--import", (dir_ / "settings.reg").string()})).status, 0);
        ASSERT_EQ(RunTool(ToolArgs({"--import", (dir_ / "paged.reg").string()})).status, 0);
    }

    static testing::PrivateCupsd* cupsd_;
    testing::PrivateOffice& office_;
    testing::TempDir dir_;
    fs::path book_;
    CodePageConverter converter_;
    TextContext text_;
};

testing::PrivateCupsd* EndToEndTest::cupsd_ = nullptr;

TEST_F(EndToEndTest, PrintCommandSendsTheExpectedJobsToThePrinter) {
    const auto expected = ExpectedJobs();
    // Fifteen jobs: the setup string at index 0, the printed lines at 1 to 9 and five single line
    // feeds at 10 to 14. The loop below and the paged test rely on this layout.
    ASSERT_EQ(expected.size(), 15u);
    // Earlier tests may have left jobs in the shared default queue, so this count marks where the
    // jobs of this test begin.
    const std::size_t before = cupsd_->Jobs().size();
    CupsPrinter printer;
    const fs::path printFile = dir_ / "ToPrint.txt";
    // The command gets a factory instead of a ready office, so it connects by itself when it runs.
    // HeldApp() below must then be null: after a successful print to the printer the command keeps
    // no office.
    PrintCommand command([this] { return CreateOfficeApp(office_.Options()); }, printer,
                         printFile.string(), text_);
    command.Run(Request(book_));
    EXPECT_EQ(command.HeldApp(), nullptr);
    auto jobs = cupsd_->WaitForJobs(before + expected.size());
    // Guards the erase below, whose end would lie past the vector if fewer jobs than before came
    // back.
    ASSERT_GE(jobs.size(), before);
    jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(jobs, expected);
    // The print file holds the same lines, without the five line feeds.
    std::string file;
    // Written as i + 5 < size because size - 5 is unsigned and would wrap for a list shorter than
    // five. With 15 jobs it joins those at 0 to 9.
    for (std::size_t i = 0; i + 5 < expected.size(); ++i) {
        file += expected[i];
    }
    EXPECT_EQ(testing::ReadAll(printFile), file);
}

TEST_F(EndToEndTest, CommandLineWritesTheSameBytesToStandardOutput) {
    WriteExport();
    // Import and print in a single run. The import message is expected on standard error, so
    // standard output carries nothing but the printer bytes. The two profiles it counts are the
    // list_3 and list_4 keys of kExport.
    const Outcome run = RunTool(ToolArgs({"--import", (dir_ / "settings.reg").string(), "--sheet",
                                          "3", "--stdout", book_.string()}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Imported 2 profiles from " + (dir_ / "settings.reg").string() + "\n");
    // JobsOf cuts the one stream back into jobs, so it can be compared with the list that a real
    // queue would receive.
    EXPECT_EQ(JobsOf(run.out), ExpectedJobs());
    // The print file in the tool's home holds the lines as well.
    EXPECT_EQ(testing::ReadAll(dir_ / "home" / "ToPrint.txt").size() + 5, run.out.size());
}

TEST_F(EndToEndTest, CommandLinePrintsTheSameJobs) {
    WriteExport();
    // Here the import is a run of its own, so the print below has to find the profile in the
    // stored settings.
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

TEST_F(EndToEndTest, CommandLineWritesTextFilesInUtf8AndInTheOemCodePage) {
    ImportBoth();
    const std::size_t before = cupsd_->Jobs().size();
    // Each pair holds the output arguments and the reference file they must reproduce. The first
    // run names no encoding and is still held to the UTF-8 reference; the last one gives its
    // options in the form with an equals sign.
    const std::pair<std::vector<std::string>, const char*> runs[] = {
        {{"--output", (dir_ / "utf8.txt").string()}, "report_end_to_end_utf8.txt"},
        {{"--output", (dir_ / "oem.txt").string(), "--encoding", "oem"},
         "report_end_to_end_866.txt"},
        {{"--output=" + (dir_ / "utf.txt").string(), "--encoding=utf-8"},
         "report_end_to_end_utf8.txt"},
    };
    for (const auto& [args, expected] : runs) {
        std::vector<std::string> all = {"--sheet", "3"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(book_.string());
        const Outcome run = RunTool(ToolArgs(all));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        // For the form with an equals sign, substr(9) drops the nine characters of "--output=" and
        // leaves the path. The conditional yields a temporary string, which the const reference
        // keeps alive to the end of the loop body.
        const std::string& file = args[0] == "--output" ? args[1] : args[0].substr(9);
        EXPECT_EQ(ReadAll(file), ReadAll(fs::path(RIVARAD_TEST_DATA) / expected)) << expected;
    }
    // The same text on standard output when an encoding is asked for.
    const Outcome run =
        RunTool(ToolArgs({"--sheet", "3", "--stdout", "--encoding", "oem", book_.string()}));
    EXPECT_EQ(run.out, ReadAll(fs::path(RIVARAD_TEST_DATA) / "report_end_to_end_866.txt"));
    // Nothing went to a printer.
    EXPECT_EQ(cupsd_->WaitForJobs(before).size(), before);
}

TEST_F(EndToEndTest, ThePrinterOfTheProfileOrOfTheCommandLineGetsTheJobs) {
    ImportBoth();
    // The queues are counted separately, since each run below must add jobs to one of them and
    // leave the other alone.
    const std::size_t beforeDefault = cupsd_->Jobs().size();
    const std::size_t beforeSecond = cupsd_->Jobs(kSecond).size();

    // Sheet 5 names the second queue, four lines a page, row 1 repeated, 12 cpi condensed.
    Outcome run = RunTool(ToolArgs({"--sheet", "5", book_.string()}));
    EXPECT_EQ(run.status, 0) << run.err;
    // Pages of four lines: 1 to 4; row 1 repeated and lines 5 to 7; row 1 and lines 8, 9.
    const auto plain = ExpectedJobs();
    // The setup string in the profile gives its codes in decimal: \027 becomes 0x1b and \015
    // becomes 0x0f. The repeated row counts towards the page length, so later pages have room for
    // three more lines. The form feed opens the job of the repeated row and is no job of its own.
    // Two repeats make 17 jobs against the 15 of the plain print.
    const std::vector<std::string> paged = {"\x1bM\x0f\r\n",
                                            plain[1],
                                            plain[2],
                                            plain[3],
                                            plain[4],
                                            "\f" + plain[1],
                                            plain[5],
                                            plain[6],
                                            plain[7],
                                            "\f" + plain[1],
                                            plain[8],
                                            plain[9],
                                            "\n",
                                            "\n",
                                            "\n",
                                            "\n",
                                            "\n"};
    auto jobs = cupsd_->WaitForJobs(beforeSecond + paged.size(), kSecond);
    jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(beforeSecond));
    EXPECT_EQ(jobs, paged);
    // The default queue must not have grown, as the profile sent everything to the second one.
    EXPECT_EQ(cupsd_->Jobs().size(), beforeDefault);

    // -d sends the jobs elsewhere, whatever the profile names.
    run = RunTool(
        ToolArgs({"--sheet", "5", "-d", testing::PrivateCupsd::kDefaultQueue, book_.string()}));
    EXPECT_EQ(run.status, 0) << run.err;
    jobs = cupsd_->WaitForJobs(beforeDefault + paged.size());
    jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(beforeDefault));
    EXPECT_EQ(jobs, paged);
    // The sheet 3 profile names no printer and no page length, so the option alone picks the queue
    // and the plain, unpaged jobs come out.
    run = RunTool(ToolArgs({"--sheet", "3", "--printer", kSecond, book_.string()}));
    EXPECT_EQ(run.status, 0) << run.err;
    // The paged run above already left its 17 jobs in this queue, so both the awaited total and
    // the part to cut off include them.
    jobs = cupsd_->WaitForJobs(beforeSecond + paged.size() + plain.size(), kSecond);
    jobs.erase(jobs.begin(),
               jobs.begin() + static_cast<std::ptrdiff_t>(beforeSecond + paged.size()));
    EXPECT_EQ(jobs, plain);
}

TEST_F(EndToEndTest, CommandLineFailuresShowTheErrorBoxText) {
    // No workbook is open in the private office.
    Outcome run = RunTool(ToolArgs({"--active", "--stdout"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rivarad-print: No active workbook.\n");
    EXPECT_EQ(run.out, "");

    // The mask as the workbook: the office's own error, with its full stop rule.
    run = RunTool(ToolArgs({"--stdout", (dir_ / "*.xls").string()}));
    EXPECT_EQ(run.status, 1);
    // The two checks below read the last and the last but one character, which must exist.
    ASSERT_GE(run.err.size(), 2u);
    EXPECT_EQ(run.err.back(), '\n');
    // The character before the line end must not sort after the full stop, so a message that ends
    // in a letter fails. The cast keeps bytes of 0x80 and above, as in UTF-8 Russian text, from
    // turning negative and passing by mistake.
    EXPECT_LE(static_cast<unsigned char>(run.err[run.err.size() - 2]), '.');
    EXPECT_EQ(run.out, "");

    // A sheet number without a stored profile uses the defaults, which print this workbook.
    run = RunTool(ToolArgs({"--sheet", "42", "--stdout", book_.string()}));
    EXPECT_EQ(run.status, 0) << run.err;
    // The print starts with the default setup string, sent as a line of its own.
    EXPECT_EQ(run.out.substr(0, 3), "\x0f\r\n");
}

TEST_F(EndToEndTest, CommandLineRefusesFilesThatGiveNoWorkbookNamingThem) {
    const fs::path folder = dir_ / "folder.xls";
    fs::create_directory(folder);
    const fs::path empty = dir_ / "empty.xlsx";
    std::ofstream(empty).close();
    // The same workbook with a password, saved in two formats because they are refused at
    // different points: the ods before the print file is touched, the xls only after it has been
    // started.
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
        // If true, the old content of the print file is gone and only the default setup line is
        // left in it; if false, the last print must survive the refusal.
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
        // The home directory is otherwise made by RunTool, which comes too late for the file
        // written here. The marker text is written again for each case, so no case depends on what
        // the one before it left.
        fs::create_directories(printFile.parent_path());
        std::ofstream(printFile, std::ios::binary) << "the last print";
        const Outcome run = RunTool(ToolArgs({"--stdout", c.file.string()}));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "rivarad-print: Cannot open " + c.file.string() + ": " + c.reason + ".\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(testing::ReadAll(printFile), c.officeAsked ? "\x0f\r\n" : "the last print");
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
        // The output of the plainly named copy in the same locale is the measure, since the bytes
        // may differ between locales. Against ExpectedJobs only the number of jobs is compared.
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

// Both programs answer --version alike, with the version of the build.
TEST_F(EndToEndTest, BothProgramsTellTheVersion) {
    const Outcome print = RunTool({"--version"});
    EXPECT_EQ(print.status, 0);
    // The window program writes to files of its own, apart from the out and err that RunTool uses.
    const Outcome window = testing::WaitForTool(testing::StartTool(
        {RIVARAD_EXE, "--version"}, {}, dir_ / "window.out", dir_ / "window.err"));
    EXPECT_EQ(window.status, 0);
    // Has to stop the test on a mismatch, as substr(7) below throws on a shorter string. It drops
    // "rivarad", so that "rivarad 1.2\n" leads to the expected "rivarad-print 1.2\n".
    ASSERT_THAT(window.out, ::testing::MatchesRegex("rivarad [0-9]+(\\.[0-9]+)+\n"));
    EXPECT_EQ(print.out, "rivarad-print" + window.out.substr(7));
}

TEST_F(EndToEndTest, CommandLineUsage) {
    Outcome run = RunTool({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, ::testing::HasSubstr("--stdout"));
    EXPECT_THAT(run.out, ::testing::HasSubstr("--sheet N"));
    for (const char* option : {"-d, --printer PRINTER", "--output FILE", "--encoding utf-8|oem"}) {
        EXPECT_THAT(run.out, ::testing::HasSubstr(option));
    }
    // Besides missing, malformed and unknown arguments, the list holds combinations that are
    // refused: a workbook together with --active, two destinations at once, and --encoding without
    // --output or --stdout. The code page number 866 is no encoding name either; only utf-8 and
    // oem are offered.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--sheet"},
                                               {"--sheet", "0", "a.xls"},
                                               {"--sheet", "x", "a.xls"},
                                               {"--frobnicate", "a.xls"},
                                               {"--active", "a.xls"},
                                               {"--output", "f", "--stdout", "a.xls"},
                                               {"--encoding", "866", "--stdout", "a.xls"},
                                               {"--encoding", "oem", "a.xls"},
                                               {"-d"},
                                               {"--printer=", "a.xls"}}) {
        run = RunTool(args);
        // Prints the arguments on failure, since the loop sets no trace to tell which case went
        // wrong.
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_THAT(run.err, ::testing::HasSubstr("Usage: rivarad-print"));
    }
}

}  // namespace
}  // namespace rivarad
