// The office that rivarad-print starts headless, kept after the print: a script's next call
// finds it running, it ends by itself after its keep time, at once with --end-office, and
// with the user's login; two scripts at once share it and print what they print alone. And
// --stdout writes the print's bytes as it makes them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "office_uno.h"
#include "test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ToolRun;
using Outcome = testing::ToolOutcome;

// Sheet 1: columns A to B, rows 1 to 40; sheet 2 the same to row 200000.
const char* const kSettings =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00000028\r\n"
    "\"tabstart\"=dword:00000001\r\n\"colswidth\"=\"8,5\"\r\n"
    "\"horlines\"=\"\"\r\n\"horspaces\"=\"\"\r\n\"commas\"=\"0,0\"\r\n"
    "\r\n[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_2]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:00030d40\r\n"
    "\"tabstart\"=dword:00000001\r\n\"colswidth\"=\"12,7\"\r\n"
    "\"horlines\"=\"\"\r\n\"horspaces\"=\"\"\r\n\"commas\"=\"0,0\"\r\n";
constexpr int kRows = 40;
constexpr int kJobs = kRows + 6;
constexpr int kLongRows = 200000;

// The processes, not yet ended, whose command line holds the text.
std::vector<pid_t> ProcessesWith(const std::string& text) {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid > 0 && office::ProcessFile(pid, "cmdline").find(text) != std::string::npos &&
            office::ProcessFile(pid, "stat").find(") Z") == std::string::npos) {
            pids.push_back(pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

class KeptOfficeTest : public ::testing::Test {
  protected:
    KeptOfficeTest()
        : pipe_("rivarad-kept-" + std::to_string(getpid()) + "-" + std::to_string(++runs_)) {
        fs::create_directories(runtime_);
        std::ofstream(dir_ / "settings.reg", std::ios::binary) << kSettings;
        for (int book = 0; book < 4; ++book) {
            std::ofstream csv(Book(book));
            for (int row = 1; row <= kRows; ++row) {
                csv << "book" << book << "row" << row << "," << book * 1000 + row << "\n";
            }
        }
        EXPECT_EQ(Wait(Start("import", {"--import", (dir_ / "settings.reg").string()})).status, 0);
    }
    ~KeptOfficeTest() override {
        for (pid_t pid : Keepers()) {
            kill(pid, SIGKILL);
        }
        for (pid_t pid : Offices()) {
            kill(-pid, SIGKILL);
        }
    }

    fs::path Book(int number) const { return dir_ / ("book" + std::to_string(number) + ".csv"); }
    std::vector<pid_t> Offices() const { return ProcessesWith("pipe,name=" + pipe_ + ";"); }
    std::vector<pid_t> Keepers() const {
        return ProcessesWith(std::string("--office-keeper") + '\0' + pipe_ + '\0');
    }

    // rivarad-print with a home of its own, the test's settings and office profile, and the
    // test's folder as XDG_RUNTIME_DIR. keep: the value of RIVARAD_KEEP_OFFICE ("" for none).
    ToolRun Start(const std::string& name, std::vector<std::string> args,
                  const std::string& keep = "0") {
        const fs::path home = dir_ / ("home-" + name);
        fs::create_directories(home);
        std::vector<std::string> all = {RIVARAD_PRINT_EXE, "--pipe", pipe_};
        all.insert(all.end(), args.begin(), args.end());
        return testing::StartTool(
            all,
            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
             "LC_ALL=C.UTF-8", "XDG_RUNTIME_DIR=" + runtime_.string(),
             "RIVARAD_KEEP_OFFICE=" + keep},
            dir_ / (name + ".out"), dir_ / (name + ".err"));
    }
    static Outcome Wait(const ToolRun& run) { return testing::WaitForTool(run); }

    // A print of a book, timed.
    struct Timed {
        Outcome outcome;
        double seconds = 0;
    };
    Timed Print(const std::string& name, int book, std::vector<std::string> options) {
        options.push_back("--stdout");
        options.push_back(Book(book).string());
        const auto start = Clock::now();
        Timed timed;
        timed.outcome = Wait(Start(name, options, ""));
        timed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return timed;
    }

    // Waits for the office on the test's pipe and its keeper to be gone, up to limit.
    bool GoneWithin(std::chrono::seconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline && !(Offices().empty() && Keepers().empty())) {
            std::this_thread::sleep_for(100ms);
        }
        return Offices().empty() && Keepers().empty();
    }

    static inline int runs_ = 0;
    testing::TempDir dir_;
    fs::path runtime_ = dir_ / "runtime";
    std::string pipe_;
};

TEST_F(KeptOfficeTest, NextCallFindsTheKeptOfficeWhichEndsAfterItsTime) {
    const Timed first = Print("first", 0, {"--keep-office", "5"});
    ASSERT_EQ(first.outcome.status, 0) << first.outcome.err;
    ASSERT_EQ(std::count(first.outcome.out.begin(), first.outcome.out.end(), '\n'), kJobs);
    // The office's processes (its start program and the office itself).
    const std::vector<pid_t> kept = Offices();
    ASSERT_FALSE(kept.empty()) << "no office was kept after the print";
    EXPECT_EQ(Keepers().size(), 1u);

    const Timed second = Print("second", 0, {"--keep-office", "5"});
    ASSERT_EQ(second.outcome.status, 0) << second.outcome.err;
    EXPECT_EQ(second.outcome.out, first.outcome.out);
    EXPECT_EQ(Offices(), kept) << "the second call started an office of its own";
    EXPECT_LT(second.seconds, first.seconds) << "the second call paid the office's start";

    // Kept for its time after the last print, then gone with its keeper.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Offices(), kept);
    EXPECT_TRUE(GoneWithin(60s)) << "the kept office did not end after its time";
}

TEST_F(KeptOfficeTest, EndOfficeEndsTheKeptOfficeAtOnce) {
    // Nothing kept: nothing to end, and no failure.
    const Outcome none = Wait(Start("none", {"--end-office"}));
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.err, "");

    // Without a keep time the office stays for the default two minutes.
    const Timed printed = Print("printed", 1, {});
    ASSERT_EQ(printed.outcome.status, 0) << printed.outcome.err;
    std::this_thread::sleep_for(3s);
    ASSERT_FALSE(Offices().empty()) << "no office was kept after the print";

    const Outcome ended = Wait(Start("ended", {"--end-office"}));
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "");
    EXPECT_TRUE(Offices().empty()) << "--end-office returned before the office ended";
    EXPECT_TRUE(GoneWithin(10s));

    const Outcome refused = Wait(Start("refused", {"--end-office", Book(1).string()}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, ::testing::HasSubstr("--end-office ends the office kept"));
}

TEST_F(KeptOfficeTest, EndOfTheLoginEndsTheKeptOffice) {
    const Timed printed = Print("printed", 2, {"--keep-office", "600"});
    ASSERT_EQ(printed.outcome.status, 0) << printed.outcome.err;
    ASSERT_FALSE(Offices().empty());
    fs::remove_all(runtime_);
    EXPECT_TRUE(GoneWithin(30s)) << "the office outlived the login";
}

TEST_F(KeptOfficeTest, KeepTimesOtherThanSecondsAreRefused) {
    for (const std::string value : {"-1", "ten", "86401", "5s"}) {
        const Outcome option = Wait(Start("option", {"--keep-office=" + value, "--end-office"}));
        EXPECT_EQ(option.status, 2) << value;
        EXPECT_THAT(option.err, ::testing::HasSubstr("--keep-office must be a number of seconds "
                                                     "from 0 to 86400, not '" +
                                                     value + "'"));
        const Outcome variable = Wait(Start("variable", {"--end-office"}, value));
        EXPECT_EQ(variable.status, 2) << value;
        EXPECT_THAT(variable.err, ::testing::HasSubstr("RIVARAD_KEEP_OFFICE must be a number"));
    }
}

// Two scripts at once, each printing its books one call after the other: one office serves
// both, and every print gives, byte for byte, what it gives alone with an office of its own.
TEST_F(KeptOfficeTest, TwoScriptsAtOnceShareTheKeptOffice) {
    std::vector<std::string> alone;
    for (int book = 0; book < 4; ++book) {
        const Outcome outcome =
            Wait(Start("alone", {"--keep-office", "0", "--stdout", Book(book).string()}));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        alone.push_back(outcome.out);
    }
    ASSERT_TRUE(GoneWithin(30s));

    constexpr int kRounds = 3;
    std::vector<std::string> failures[2];
    std::vector<pid_t> offices[2];  // every office process either script saw after a print
    auto script = [&](int number) {
        for (int round = 0; round < kRounds; ++round) {
            for (int book = number * 2; book < number * 2 + 2; ++book) {
                const std::string name = "script" + std::to_string(number);
                const Timed timed = Print(name, book, {"--keep-office", "30"});
                if (timed.outcome.status != 0 || timed.outcome.out != alone[book]) {
                    failures[number].push_back("round " + std::to_string(round) + " book " +
                                               std::to_string(book) + ": " + timed.outcome.err);
                }
                for (pid_t pid : Offices()) {
                    if (std::find(offices[number].begin(), offices[number].end(), pid) ==
                        offices[number].end()) {
                        offices[number].push_back(pid);
                    }
                }
            }
        }
    };
    std::thread one(script, 0);
    std::thread two(script, 1);
    one.join();
    two.join();
    EXPECT_THAT(failures[0], ::testing::IsEmpty());
    EXPECT_THAT(failures[1], ::testing::IsEmpty());
    // One office from the first print on: its processes are the same after every print.
    const std::vector<pid_t> kept = Offices();
    ASSERT_FALSE(kept.empty());
    for (auto& seen : offices) {
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, kept) << "the office was started more than once";
    }
    EXPECT_EQ(Wait(Start("end", {"--end-office"})).status, 0);
    EXPECT_TRUE(GoneWithin(10s));
}

// --stdout writes the lines as the print lays them out: the reader gets the first bytes while
// the print still reads rows (its print file is not in place yet), and the whole print in the
// end, the same bytes as the print file followed by the five paper feeds.
TEST_F(KeptOfficeTest, StdoutStreamsTheJobsAsTheyAreMade) {
    {
        std::ofstream csv(dir_ / "long.csv");
        for (int row = 1; row <= kLongRows; ++row) {
            csv << "long" << row << "," << row << "\n";
        }
    }
    const fs::path home = dir_ / "home-stream";
    fs::create_directories(home);
    int fd = -1;
    const ToolRun run = testing::StartToolIntoPipe(
        {RIVARAD_PRINT_EXE, "--pipe", pipe_, "--sheet", "2", "--stdout",
         (dir_ / "long.csv").string()},
        {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
         "LC_ALL=C.UTF-8"},
        fd, dir_ / "stream.err");
    std::string bytes;
    bool printFileThereAtFirstBytes = true;
    bool exitedBeforeTheEnd = false;
    const auto deadline = Clock::now() + 240s;
    while (Clock::now() < deadline) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        if (bytes.empty()) {
            printFileThereAtFirstBytes = fs::exists(home / "ToPrint.txt");
            exitedBeforeTheEnd = waitpid(run.pid, nullptr, WNOHANG) == run.pid;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    int status = 0;
    if (!exitedBeforeTheEnd) {
        waitpid(run.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << testing::ReadAll(dir_ / "stream.err");
    }
    EXPECT_FALSE(exitedBeforeTheEnd);
    EXPECT_FALSE(printFileThereAtFirstBytes) << "the first bytes came after the print's end";
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), kLongRows + 6);
    EXPECT_EQ(bytes, testing::ReadAll(home / "ToPrint.txt") + "\n\n\n\n\n");
    EXPECT_NE(bytes.find("long200000"), std::string::npos);
}

}  // namespace
}  // namespace rivarad
