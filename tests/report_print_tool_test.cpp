// rivarad-print as scripts use it, each run starting the office itself on a pipe of the test's
// own: two runs at once share one office and both print right, a signal ends a print between
// two lines with the status of the signal, a refusing queue ends it with the reason, and no
// office is left running once the last run has ended.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "office_uno.h"
#include "private_cupsd.h"
#include "private_office.h"
#include "silent_server.h"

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
                  const std::string& locale = "C.UTF-8", const std::string& homeName = {},
                  std::vector<std::string> env = {}) {
        const fs::path home = dir_ / ("home-" + (homeName.empty() ? name : homeName));
        fs::create_directories(home);
        std::vector<std::string> all = {RIVARAD_PRINT_EXE, "--pipe", pipe_};
        all.insert(all.end(), args.begin(), args.end());
        env.insert(env.end(),
                   {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                    "LC_ALL=" + locale});
        return testing::StartTool(all, env, dir_ / (name + ".out"), dir_ / (name + ".err"));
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

// Books of their own rows, each printed alone first: what every print at once must give.
struct Books {
    std::vector<fs::path> files;
    std::vector<std::string> alone;
};

// Prints at once by one user, in one home (one print file): with no office at the start, and
// beside a long print that keeps the office running. Every print gives, byte for byte, what it
// gives alone; the print file ends as one whole print; the office ends with the last print.
TEST_F(PrintToolTest, PrintsAtOnceInOneHomeEachPrintTheirOwnWorkbook) {
    constexpr int kBooks = 6;
    Books books;
    for (int book = 0; book < kBooks; ++book) {
        books.files.push_back(dir_ / ("book" + std::to_string(book) + ".csv"));
        std::ofstream csv(books.files.back());
        for (int row = 1; row <= kRows; ++row) {
            csv << "book" << book << "row" << row << "," << book * 1000 + row << "\n";
        }
    }
    // Sheet 2: the long print, 300000 rows.
    constexpr int kLongRows = 300000;
    {
        std::ofstream(dir_ / "long.reg", std::ios::binary)
            << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_2]"
               "\r\n\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n\"startrow\"=dword:00000001\r\n"
               "\"finrow\"=dword:000493e0\r\n\"tabstart\"=dword:00000001\r\n"
               "\"colswidth\"=\"12,7\"\r\n\"horlines\"=\"\"\r\n\"horspaces\"=\"\"\r\n"
               "\"commas\"=\"0,0\"\r\n";
        ASSERT_EQ(Wait(Start("import", {"--import", (dir_ / "long.reg").string()})).status, 0);
        std::ofstream csv(dir_ / "long.csv");
        for (int row = 1; row <= kLongRows; ++row) {
            csv << "long" << row << "," << row << "\n";
        }
    }
    const std::vector<std::string> longArgs = {"--sheet", "2", "--stdout",
                                               (dir_ / "long.csv").string()};
    const Outcome longAlone = Wait(Start("alone", longArgs));
    ASSERT_EQ(longAlone.status, 0) << longAlone.err;
    ASSERT_EQ(std::count(longAlone.out.begin(), longAlone.out.end(), '\n'), kLongRows + 6);
    for (const auto& file : books.files) {
        const Outcome alone = Wait(Start("alone", {"--stdout", file.string()}));
        ASSERT_EQ(alone.status, 0) << alone.err;
        books.alone.push_back(alone.out);
    }
    ASSERT_TRUE(NoOfficeLeft());

    auto printAtOnce = [&](const std::string& round) {
        std::vector<ToolRun> runs;
        for (int book = 0; book < kBooks; ++book) {
            runs.push_back(Start(round + std::to_string(book),
                                 {"--stdout", books.files[book].string()}, "C.UTF-8", "shared"));
        }
        for (int book = 0; book < kBooks; ++book) {
            const Outcome outcome = Wait(runs[book]);
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(outcome.out, books.alone[book]) << round << " print " << book;
        }
    };
    // The print file holds one whole print: a print's bytes without the five paper feeds.
    auto printFileIsOneOf = [&](const std::vector<std::string>& prints) {
        const std::string file = testing::ReadAll(dir_ / "home-shared" / "ToPrint.txt");
        return std::any_of(prints.begin(), prints.end(), [&](const std::string& print) {
            return file == print.substr(0, print.size() - 5);
        });
    };

    for (int round = 0; round < 3; ++round) {
        printAtOnce("cold" + std::to_string(round));
        EXPECT_TRUE(printFileIsOneOf(books.alone));
        EXPECT_TRUE(NoOfficeLeft());
    }

    // The long print first; once its office runs, the short ones beside it.
    const ToolRun longRun = Start("long", longArgs, "C.UTF-8", "shared");
    for (int i = 0; i < 300 && Offices().empty(); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(Offices().empty());
    printAtOnce("beside");
    const Outcome longOutcome = Wait(longRun);
    EXPECT_EQ(longOutcome.status, 0) << longOutcome.err;
    EXPECT_TRUE(longOutcome.out == longAlone.out) << "the long print lost or mixed rows";
    std::vector<std::string> all = books.alone;
    all.push_back(longAlone.out);
    EXPECT_TRUE(printFileIsOneOf(all));
    EXPECT_TRUE(NoOfficeLeft());
    // Nothing of any print is left beside the print file.
    EXPECT_EQ(std::count_if(fs::directory_iterator(dir_ / "home-shared"), fs::directory_iterator(),
                            [](const auto& entry) {
                                return entry.path().filename().string().rfind(".ToPrint.txt", 0) ==
                                       0;
                            }),
              0);
}

// A symlink at ~/ToPrint.txt is replaced by the print file; the user's file it pointed to is
// left as it was.
TEST_F(PrintToolTest, SymlinkAtThePrintFileIsReplacedNotWrittenThrough) {
    const fs::path home = dir_ / "home-linked";
    fs::create_directories(home);
    const fs::path letter = dir_ / "letter.txt";
    std::ofstream(letter, std::ios::binary) << "the user's letter";
    fs::create_symlink(letter, home / "ToPrint.txt");
    const Outcome run = Wait(Start("linked", {"--stdout", (dir_ / "book.csv").string()}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::ReadAll(letter), "the user's letter");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home / "ToPrint.txt")));
    EXPECT_EQ(testing::ReadAll(home / "ToPrint.txt"), run.out.substr(0, run.out.size() - 5));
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
        cupsd_->WaitForFirstJobs(before + 3, test::PrivateCupsd::kDefaultQueue, 60s);
        kill(run.pid, signal);
        const Outcome outcome = Wait(run);
        EXPECT_EQ(outcome.status, status) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("Print cancelled after line "));
        EXPECT_THAT(outcome.err, HasSubstr(" of " + std::to_string(kJobs) + ".\n"));
        EXPECT_TRUE(NoOfficeLeft());
        // Every job that reached the printer is a whole line of the print, in order.
        auto jobs = cupsd_->WaitForJobs(before + 1);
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

// The import never waits without end: a FIFO is refused at once, a lock that another process
// holds is waited for a few seconds and then named, and a signal during the wait ends the
// import without writing, with the signal's status.
TEST_F(PrintToolTest, ImportRefusesAFifoAndNamesALockHeldTooLong) {
    const fs::path settings = dir_ / "config" / "Rudev" / "Rivarad.reg";
    const std::string before = ReadAll(settings);
    ASSERT_FALSE(before.empty());
    const fs::path fifo = dir_ / "export.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Outcome refused = Wait(Start("fifo", {"--import", fifo.string()}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "rivarad-print: Cannot import " + fifo.string() +
                               ": it is no file (a FIFO, a device or a socket); export the "
                               "settings into a file and import that.\n");

    const fs::path exported = dir_ / "export-file.reg";
    std::ofstream(exported, std::ios::binary)
        << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_9]"
           "\r\n\"startcol\"=\"Z\"\r\n";
    const std::string lockPath = settings.string() + ".lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const ToolRun signalled = Start("import", {"--import", exported.string()});
    std::this_thread::sleep_for(500ms);
    kill(signalled.pid, SIGTERM);
    const Outcome interrupted = Wait(signalled);
    EXPECT_EQ(interrupted.status, 143) << interrupted.err;
    EXPECT_EQ(interrupted.err, "rivarad-print: The import of " + exported.string() +
                                   " was interrupted; the settings were left unchanged.\n");

    const Outcome held = Wait(Start("held", {"--import", exported.string()}));
    EXPECT_EQ(held.status, 1);
    EXPECT_THAT(held.err, HasSubstr("rivarad-print: The settings file " + settings.string() +
                                    " has been locked for more than 5 s by process " +
                                    std::to_string(getpid())));
    EXPECT_THAT(held.err,
                HasSubstr("(the lock " + lockPath + "); close that program or try again."));
    close(lock);
    EXPECT_EQ(ReadAll(settings), before);

    // Once the lock is free the import goes through, and a signal after it changes nothing.
    const Outcome imported = Wait(Start("free", {"--import", exported.string()}));
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(ReadAll(settings), before);
}

// A run killed outright cannot end its office; the next run that uses it ends it when done.
TEST_F(PrintToolTest, OfficeLeftByAKilledRunIsEndedByTheNextRun) {
    const std::size_t before = cupsd_->Jobs().size();
    const ToolRun killed = Start("killed", {(dir_ / "book.csv").string()});
    cupsd_->WaitForFirstJobs(before + 3, test::PrivateCupsd::kDefaultQueue, 60s);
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
    EXPECT_EQ(batch.err, "rivarad-print: Cannot open " + missing + ": there is no such file.\n");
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

TEST_F(PrintToolTest, RefusingQueueEndsThePrintWithTheReasonAndTheQueueFullIsToldOnce) {
    // The end of a job sets the queue's state message anew, which would replace the reason a
    // refusal gives; the earlier tests leave hundreds of jobs, which a loaded machine takes a
    // while to print.
    ASSERT_TRUE(cupsd_->WaitUntilIdle(test::PrivateCupsd::kDefaultQueue, 120s))
        << "the capture queue still prints after 120 s";
    ASSERT_EQ(std::system("cupsreject -r 'paper jam' capture"), 0);
    Outcome refused = Wait(Start("refused", {(dir_ / "book.csv").string()}));
    ASSERT_EQ(std::system("cupsaccept capture"), 0);
    EXPECT_EQ(refused.status, 1);
    // Before any row is read.
    EXPECT_EQ(refused.err,
              "rivarad-print: the printer queue \"capture\" rejects jobs (paper jam)\n");
    EXPECT_TRUE(NoOfficeLeft());

    // A full print through the full spooler: every line arrives, the wait is told once.
    const std::size_t before = cupsd_->Jobs().size();
    Outcome done = Wait(Start("done", {(dir_ / "book.csv").string()}));
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_THAT(done.err, ::testing::MatchesRegex("The printer queue is full: line [0-9]+ of "
                                                  "46 waits for room\n"));
    EXPECT_EQ(cupsd_->WaitForJobs(before + kJobs).size(), before + kJobs);
    EXPECT_TRUE(NoOfficeLeft());
}

// The scheduler of the test, stopped with SIGSTOP for the length of a case.
class StoppedScheduler {
  public:
    explicit StoppedScheduler(const test::PrivateCupsd& cupsd) {
        std::ifstream(cupsd.dir() + "/cupsd.pid") >> pid_;
        EXPECT_GT(pid_, 0);
        EXPECT_EQ(kill(pid_, SIGSTOP), 0);
    }
    ~StoppedScheduler() { kill(pid_, SIGCONT); }

  private:
    pid_t pid_ = 0;
};

// A print server that takes the connection and never answers: the printer is checked before
// the office is started, and a signal ends the wait with its status, the limit with the server
// named.
TEST_F(PrintToolTest, SilentPrintServerEndsTheRunOnASignalOrAtTheLimit) {
    testing::SilentServer silent;
    const std::string server = "CUPS_SERVER=" + silent.Name();
    const ToolRun waiting =
        Start("silent", {(dir_ / "book.csv").string()}, "C.UTF-8", {}, {server});
    std::this_thread::sleep_for(500ms);
    const auto signalled = std::chrono::steady_clock::now();
    kill(waiting.pid, SIGTERM);
    const Outcome ended = Wait(waiting);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s);
    EXPECT_EQ(ended.status, 143) << ended.err;
    EXPECT_EQ(ended.err,
              "rivarad-print: Print cancelled before any line was sent to the printer.\n");

    const Outcome limited = Wait(Start("silent-limit", {(dir_ / "book.csv").string()}, "C.UTF-8",
                                       {}, {server, "RIVARAD_TEST_ANSWER_LIMIT_MS=1000"}));
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "rivarad-print: the print server " + silent.Name() +
                               " stopped answering: no answer for 1 s.\n");
    EXPECT_TRUE(Offices().empty());  // no office was started for it
}

// The scheduler stopped in the middle of a print: a signal ends it with its status, the limit
// at the line that got no answer, naming the server; the lines before it arrive whole.
TEST_F(PrintToolTest, SchedulerStoppedMidPrintEndsTheRunOnASignalOrAtTheLimit) {
    ASSERT_TRUE(cupsd_->WaitUntilIdle(test::PrivateCupsd::kDefaultQueue, 120s));
    for (const bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "the limit");
        const std::size_t before = cupsd_->Jobs().size();
        const ToolRun run = Start("stopped", {(dir_ / "book.csv").string()}, "C.UTF-8", {},
                                  {bySignal ? "RIVARAD_TEST_ANSWER_LIMIT_MS=60000"
                                            : "RIVARAD_TEST_ANSWER_LIMIT_MS=1000"});
        cupsd_->WaitForFirstJobs(before + 3, test::PrivateCupsd::kDefaultQueue, 60s);
        Outcome outcome;
        {
            StoppedScheduler stopped(*cupsd_);
            if (bySignal) {
                std::this_thread::sleep_for(500ms);
                kill(run.pid, SIGTERM);
            }
            const auto start = std::chrono::steady_clock::now();
            outcome = Wait(run);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        }
        if (bySignal) {
            EXPECT_EQ(outcome.status, 143) << outcome.err;
            EXPECT_THAT(outcome.err, HasSubstr("Print cancelled after line "));
        } else {
            EXPECT_EQ(outcome.status, 1) << outcome.err;
            EXPECT_THAT(outcome.err,
                        ::testing::MatchesRegex(
                            "(.*\n)?rivarad-print: The printer did not accept line [0-9]+ of "
                            "46: the print server .*/cupsd.sock stopped answering: no answer "
                            "for 1 s.\n"));
        }
        EXPECT_TRUE(NoOfficeLeft());
        const std::vector<std::string> jobs = cupsd_->WaitForJobs(before + 1);
        for (std::size_t i = before; i < jobs.size(); ++i) {
            EXPECT_EQ(jobs[i].substr(jobs[i].size() - 2), "\r\n");
        }
    }
}

// A settings file that cannot be parsed or read is refused with the file and the line or the
// cause, exit 1, nothing printed and no office started: never a print with the defaults or with
// a value cut short.
TEST_F(PrintToolTest, SettingsFileThatCannotBeReadIsRefusedNamingIt) {
    const fs::path config = dir_ / "faulty";
    const fs::path settings = config / "Rudev" / "Rivarad.reg";
    const std::string header =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\n"
        "\"startcol\"=\"A\"\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string message;
    };
    const auto write = [&](const std::string& text) {
        std::ofstream(settings, std::ios::binary) << text;
    };
    const Case cases[] = {
        {"cut inside a dword", [&] { write(header + "\"finrow\"=dword:000"); },
         settings.string() +
             ": line 5: the file ends in the middle of this line: it was cut short."},
        {"garbage", [&] { write("garbage\n"); },
         settings.string() + ": line 1: not a registry file (unknown first line)"},
        {"symlink loop", [&] { fs::create_symlink(settings, settings); },
         "Cannot read '" + settings.string() + "': Too many levels of symbolic links."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(config);
        fs::create_directories(settings.parent_path());
        c.make();
        const fs::path home = dir_ / "home-faulty";
        fs::create_directories(home);
        const Outcome outcome = Wait(testing::StartTool(
            {RIVARAD_PRINT_EXE, "--pipe", pipe_, "--stdout", (dir_ / "book.csv").string()},
            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + config.string(), "LC_ALL=C.UTF-8"},
            dir_ / "faulty.out", dir_ / "faulty.err"));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "rivarad-print: " + c.message + "\n");
        EXPECT_TRUE(outcome.out.empty());
        EXPECT_TRUE(Offices().empty());
    }
}

// A file name in another code page than UTF-8 (CP1251 "Прайс.csv" from an old archive) prints
// as the bytes given, as the same file under a UTF-8 name does, and messages name those bytes.
TEST_F(PrintToolTest, FileNameInCp1251PrintsAsTheBytesGiven) {
    const fs::path cp1251 = dir_ / "\xCF\xF0\xE0\xE9\xF1.csv";
    fs::copy_file(dir_ / "book.csv", cp1251);
    const Outcome plain = Wait(Start("plain", {"--stdout", (dir_ / "book.csv").string()}));
    const Outcome named = Wait(Start("cp1251", {"--stdout", cp1251.string()}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, plain.out);
    EXPECT_TRUE(fs::exists(cp1251));
    const Outcome missing = Wait(Start("cp1251-missing", {(dir_ / "\xCF\xF0.csv").string()}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr((dir_ / "\xCF\xF0.csv").string()));
}

}  // namespace
}  // namespace rivarad
