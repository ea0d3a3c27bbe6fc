// rivarad-print as scripts use it, each run starting the office itself on a pipe of the test's
// own: two runs at once share one office and both print right, a signal ends a print between
// two lines with the status of the signal, a refusing queue ends it with the reason, and no
// office is left running once the last run has ended.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "office_uno.h"
#include "private_cupsd.h"
#include "private_office.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The processes whose command line holds the text (offices listening on a pipe, say).
std::vector<pid_t> ProcessesWith(const std::string& text) {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        std::string cmdline = office::ProcessFile(pid, "cmdline");
        std::string state = office::ProcessFile(pid, "stat");
        const bool zombie = state.find(") Z") != std::string::npos;
        if (!zombie && cmdline.find(text) != std::string::npos) {
            pids.push_back(pid);
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return pids;
}

// The settings of sheet 1: columns A to B, rows 1 to 40.
const char* const kSettings =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000028\r\n"
    "\"tabstart\"=dword:00000001\r\n\"colswidth\"=\"8,5\"\r\n"
    "\"horlines\"=\"\"\r\n\"horspaces\"=\"\"\r\n\"commas\"=\"0,0\"\r\n";

constexpr int kRows = 40;
constexpr int kJobs = kRows + 6;

using testing::ToolRun;
using Outcome = testing::ToolOutcome;

class PrintToolTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The capture printer takes a job every 50 ms and the spooler holds 3: long prints
        // wait on a full queue, so that a signal meets a print in the middle.
        cupsd_ = new test::PrivateCupsd(test::PrivateCupsd::Options{3, 0.05});
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }

    PrintToolTest()
        : pipe_("rivarad-tool-" + std::to_string(getpid()) + "-" + std::to_string(++runs_)) {
        std::ofstream(dir_ / "settings.reg", std::ios::binary) << kSettings;
        std::ofstream csv(dir_ / "book.csv");
        for (int row = 1; row <= kRows; ++row) {
            csv << "row" << row << "," << row << "\n";
        }
        csv.close();
        EXPECT_EQ(Wait(Start("first", {"--import", (dir_ / "settings.reg").string()})).status, 0);
    }
    ~PrintToolTest() override {
        for (pid_t pid : Offices()) {
            kill(-pid, SIGKILL);
        }
    }

    std::vector<pid_t> Offices() const { return ProcessesWith("pipe,name=" + pipe_ + ";"); }

    // Starts rivarad-print with a home of its own (its print file) and the shared settings
    // and office profile of the test.
    ToolRun Start(const std::string& name, std::vector<std::string> args,
                  const std::string& locale = "C.UTF-8") {
        const fs::path home = dir_ / ("home-" + name);
        fs::create_directories(home);
        std::vector<std::string> all = {RIVARAD_PRINT_EXE, "--pipe", pipe_};
        all.insert(all.end(), args.begin(), args.end());
        return testing::StartTool(
            all,
            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
             "LC_ALL=" + locale},
            dir_ / (name + ".out"), dir_ / (name + ".err"));
    }

    static Outcome Wait(const ToolRun& run) { return testing::WaitForTool(run); }

    // Waits until the office on the test's pipe is gone, for a few seconds at most.
    bool NoOfficeLeft() const {
        for (int i = 0; i < 100 && !Offices().empty(); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        return Offices().empty();
    }

    static inline test::PrivateCupsd* cupsd_ = nullptr;
    static inline int runs_ = 0;
    testing::TempDir dir_;
    std::string pipe_;
};

TEST_F(PrintToolTest, TwoRunsAtOnceOnOnePipeBothPrintAndLeaveNoOffice) {
    const Outcome alone = Wait(Start("alone", {"--stdout", (dir_ / "book.csv").string()}));
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(std::count(alone.out.begin(), alone.out.end(), '\n'), kJobs);
    EXPECT_TRUE(NoOfficeLeft());

    const ToolRun one = Start("one", {"--stdout", (dir_ / "book.csv").string()});
    const ToolRun two = Start("two", {"--stdout", (dir_ / "book.csv").string()});
    const Outcome first = Wait(one);
    const Outcome second = Wait(two);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.out, alone.out);
    EXPECT_EQ(second.out, alone.out);
    EXPECT_TRUE(NoOfficeLeft());
}

// An office started under a locale whose characters are not UTF-8 (C, or one that is not
// installed) still opens a file whose name has Cyrillic letters.
TEST_F(PrintToolTest, OfficeStartedUnderANonUtf8LocaleOpensCyrillicFileNames) {
    const fs::path cyrillic = dir_ / "Книга.csv";
    fs::copy_file(dir_ / "book.csv", cyrillic);
    const Outcome expected = Wait(Start("utf8", {"--stdout", (dir_ / "book.csv").string()}));
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const std::string locale : {"C", "ru_RU.KOI8-R-not-installed"}) {
        SCOPED_TRACE(locale);
        const Outcome run = Wait(Start("locale", {"--stdout", cyrillic.string()}, locale));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected.out);
        EXPECT_TRUE(NoOfficeLeft());
    }
}

TEST_F(PrintToolTest, SignalEndsThePrintBetweenTwoLinesAndTheOffice) {
    struct Case {
        int signal;
        int status;
    };
    for (const auto& [signal, status] :
         {Case{SIGTERM, 143}, Case{SIGINT, 130}, Case{SIGHUP, 129}}) {
        SCOPED_TRACE(signal);
        const std::size_t before = cupsd_->Jobs().size();
        const ToolRun run = Start("signalled", {(dir_ / "book.csv").string()});
        // Once the first lines have reached the printer, the print is in the middle.
        cupsd_->WaitForJobs(before + 3, test::PrivateCupsd::kDefaultQueue, 60s);
        kill(run.pid, signal);
        const Outcome outcome = Wait(run);
        EXPECT_EQ(outcome.status, status) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("Печать прервана после строки "));
        EXPECT_THAT(outcome.err, HasSubstr(" из " + std::to_string(kJobs) + ".\n"));
        EXPECT_TRUE(NoOfficeLeft());
        // Every job that reached the printer is a whole line of the print, in order.
        std::this_thread::sleep_for(500ms);
        auto jobs = cupsd_->Jobs();
        jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_LT(jobs.size(), static_cast<std::size_t>(kJobs));
        ASSERT_FALSE(jobs.empty());
        const std::string file = testing::ReadAll(dir_ / "home-signalled" / "ToPrint.txt");
        std::size_t at = 0;
        for (const auto& job : jobs) {
            EXPECT_EQ(file.compare(at, job.size(), job), 0) << job;
            EXPECT_EQ(job.substr(job.size() - 2), "\r\n");
            at += job.size();
        }
    }
}

// A run killed outright cannot end its office; the next run that uses it ends it when done.
TEST_F(PrintToolTest, OfficeLeftByAKilledRunIsEndedByTheNextRun) {
    const std::size_t before = cupsd_->Jobs().size();
    const ToolRun killed = Start("killed", {(dir_ / "book.csv").string()});
    cupsd_->WaitForJobs(before + 3, test::PrivateCupsd::kDefaultQueue, 60s);
    kill(killed.pid, SIGKILL);
    Wait(killed);
    ASSERT_FALSE(Offices().empty());

    const Outcome next = Wait(Start("next", {"--stdout", (dir_ / "book.csv").string()}));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(std::count(next.out.begin(), next.out.end(), '\n'), kJobs);
    EXPECT_TRUE(NoOfficeLeft());
}

// Several workbooks in one run: each a print of its own, the same bytes as its print alone, one
// after the other; a missing one is named and the run goes on with the next.
TEST_F(PrintToolTest, WorkbooksInOneRunPrintAsTheirOwnPrintsAndAFailureIsNamed) {
    {
        std::ofstream other(dir_ / "other.csv");
        for (int row = 1; row <= kRows; ++row) {
            other << "other " << row * 7 << "," << row * 1.5 << "\n";
        }
    }
    const std::string book = (dir_ / "book.csv").string();
    const std::string other = (dir_ / "other.csv").string();
    const std::string missing = (dir_ / "missing.csv").string();
    const Outcome first = Wait(Start("first", {"--stdout", book}));
    const std::string firstPrintFile = testing::ReadAll(dir_ / "home-first" / "ToPrint.txt");
    const Outcome second = Wait(Start("second", {"--stdout", other}));
    const std::string secondPrintFile = testing::ReadAll(dir_ / "home-second" / "ToPrint.txt");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_NE(first.out, second.out);

    const Outcome batch = Wait(Start("batch", {"--stdout", book, missing, other}));
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.err, "Cannot open " + missing + ": there is no such file.\n");
    EXPECT_EQ(batch.out, first.out + second.out);
    // The print file is the last print's, as after the second print alone.
    EXPECT_EQ(testing::ReadAll(dir_ / "home-batch" / "ToPrint.txt"), secondPrintFile);
    EXPECT_EQ(firstPrintFile.substr(0, 3), "\x0f\r\n");

    // Text files: one file holding the two prints' text files one after the other.
    const fs::path firstText = dir_ / "first.txt";
    const fs::path secondText = dir_ / "second.txt";
    const fs::path batchText = dir_ / "batch.txt";
    ASSERT_EQ(Wait(Start("first", {"--output", firstText.string(), book})).status, 0);
    ASSERT_EQ(Wait(Start("second", {"--output", secondText.string(), other})).status, 0);
    const Outcome toFile =
        Wait(Start("batch", {"--output", batchText.string(), missing, book, other}));
    EXPECT_EQ(toFile.status, 1);
    EXPECT_EQ(toFile.err, batch.err);
    EXPECT_EQ(testing::ReadAll(batchText),
              testing::ReadAll(firstText) + testing::ReadAll(secondText));

    // Every workbook printed: status 0, and the jobs reach the printer print after print.
    const std::size_t before = cupsd_->Jobs().size();
    const Outcome printed = Wait(Start("printed", {book, other}));
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.err.find("Cannot"), std::string::npos) << printed.err;
    auto jobs = cupsd_->WaitForJobs(before + 2 * kJobs, test::PrivateCupsd::kDefaultQueue, 60s);
    ASSERT_EQ(jobs.size(), before + 2 * kJobs);
    std::string bytes;
    for (std::size_t i = before; i < jobs.size(); ++i) {
        bytes += jobs[i];
    }
    EXPECT_EQ(bytes, first.out + second.out);
    EXPECT_TRUE(NoOfficeLeft());
}

// Waits until the capture queue has no job left to print: the end of a job sets the queue's
// state message anew, which would replace the reason a refusal gives.
void WaitUntilTheQueueIsIdle() {
    for (int i = 0; i < 300; ++i) {
        FILE* jobs = popen("lpstat -o capture 2>/dev/null", "r");
        char line[256];
        const bool any = jobs != nullptr && std::fgets(line, sizeof line, jobs) != nullptr;
        if (jobs != nullptr) {
            pclose(jobs);
        }
        if (!any) {
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the capture queue still prints after 30 s";
}

TEST_F(PrintToolTest, RefusingQueueEndsThePrintWithTheReasonAndTheQueueFullIsToldOnce) {
    WaitUntilTheQueueIsIdle();
    ASSERT_EQ(std::system("cupsreject -r 'paper jam' capture"), 0);
    Outcome refused = Wait(Start("refused", {(dir_ / "book.csv").string()}));
    ASSERT_EQ(std::system("cupsaccept capture"), 0);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "The printer did not accept line 1 of " + std::to_string(kJobs) +
                               ": the printer queue \"capture\" rejects jobs (paper jam)\n");
    EXPECT_TRUE(NoOfficeLeft());

    // A full print through the full spooler: every line arrives, the wait is told once.
    const std::size_t before = cupsd_->Jobs().size();
    Outcome done = Wait(Start("done", {(dir_ / "book.csv").string()}));
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_THAT(done.err, ::testing::MatchesRegex("Очередь принтера заполнена: строка [0-9]+ из "
                                                  "46 ждёт места\n"));
    EXPECT_EQ(cupsd_->WaitForJobs(before + kJobs).size(), before + kJobs);
    EXPECT_TRUE(NoOfficeLeft());
}

}  // namespace
}  // namespace rivarad
