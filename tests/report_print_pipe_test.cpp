// `rivarad-print --stdout BOOK | cat`: the office that rivarad-print starts keeps running after
// the print (a windowed one stays for the user, a headless one while another Rivarad uses it),
// and the pipe still ends with the print, since that office holds none of the print's
// descriptors. Headless without a display, and windowed on a private X server.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <com/sun/star/util/XCloseable.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "office_uno.h"
#include "private_display.h"
#include "private_office.h"
#include "test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
namespace css = ::com::sun::star;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The settings of sheet 1: columns A to B, rows 1 to 30.
const char* const kSettings =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_1]\r\n"
    "\"startcol\"=\"A\"\r\n\"fincol\"=\"B\"\r\n"
    "\"startrow\"=dword:00000001\r\n\"finrow\"=dword:0000001e\r\n"
    "\"tabstart\"=dword:00000001\r\n\"colswidth\"=\"8,5\"\r\n"
    "\"horlines\"=\"\"\r\n\"horspaces\"=\"\"\r\n\"commas\"=\"0,0\"\r\n";
constexpr int kRows = 30;
constexpr int kJobs = kRows + 6;
constexpr auto kEndAfterExit = 10s;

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
    return pids;
}

// What the reading end of the pipe saw.
struct PipeEnd {
    std::string bytes;
    std::optional<Clock::time_point> endOfFile;  // none when the pipe stayed open
    std::optional<Clock::time_point> exited;     // when the print's process ended
    int status = -1;
};

// Reads the pipe as `cat` would until it ends, and waits for the process, for `limit` at most.
PipeEnd ReadUntilTheEnd(int fd, pid_t pid, std::chrono::seconds limit) {
    PipeEnd end;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && (!end.endOfFile || !end.exited)) {
        if (!end.exited) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                end.exited = Clock::now();
                end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                // `cat` would end at once: a few seconds are plenty.
                deadline = std::min(deadline, *end.exited + kEndAfterExit);
            }
        }
        if (end.endOfFile) {
            std::this_thread::sleep_for(50ms);
            continue;
        }
        pollfd poll_fd{fd, POLLIN, 0};
        if (poll(&poll_fd, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            end.bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            end.endOfFile = Clock::now();
        }
    }
    return end;
}

class PrintIntoPipe : public ::testing::Test {
  protected:
    PrintIntoPipe() : pipe_("rivarad-pipe-" + std::to_string(getpid()) + "-" + Next()) {
        std::ofstream(dir_ / "settings.reg", std::ios::binary) << kSettings;
        std::ofstream csv(dir_ / "book.csv");
        for (int row = 1; row <= kRows; ++row) {
            csv << "row" << row << "," << row << "\n";
        }
    }
    ~PrintIntoPipe() override {
        for (pid_t pid : Offices()) {
            kill(-pid, SIGKILL);
        }
        if (lockFd_ >= 0) {
            close(lockFd_);
        }
    }
    static std::string Next() {
        static int runs = 0;
        return std::to_string(++runs);
    }

    std::vector<pid_t> Offices() const { return ProcessesWith("pipe,name=" + pipe_ + ";"); }

    std::vector<std::string> Environment() const {
        std::vector<std::string> env = {"HOME=" + (dir_ / "home").string(),
                                        "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                                        "LC_ALL=C.UTF-8"};
        if (!display_.empty()) {
            env.push_back("DISPLAY=" + display_);
        }
        return env;
    }

    // The print's output through a pipe, read to its end.
    PipeEnd PrintThroughAPipe() {
        fs::create_directories(dir_ / "home");
        const std::vector<std::string> import = {RIVARAD_PRINT_EXE, "--import",
                                                 (dir_ / "settings.reg").string()};
        EXPECT_EQ(testing::WaitForTool(testing::StartTool(import, Environment(),
                                                          dir_ / "import.out", dir_ / "import.err"))
                      .status,
                  0);
        int fd = -1;
        const testing::ToolRun run = testing::StartToolIntoPipe(
            {RIVARAD_PRINT_EXE, "--pipe", pipe_, "--stdout", (dir_ / "book.csv").string()},
            Environment(), fd, dir_ / "print.err");
        PipeEnd end = ReadUntilTheEnd(fd, run.pid, 240s);
        close(fd);
        if (!end.exited) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, nullptr, 0);
        }
        return end;
    }

    // Holds the office as another Rivarad process would: its last user ends a headless office.
    void UseTheOfficeToo() {
        const fs::path profile = dir_ / "config" / "libreoffice" / "4";
        fs::create_directories(profile.parent_path());
        const fs::path lock = profile.string() + ".rivarad-" + pipe_ + ".lock";
        lockFd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lockFd_, 0);
        ASSERT_EQ(flock(lockFd_, LOCK_SH), 0);
    }

    void ExpectThePipeEndsWithThePrint(const PipeEnd& end) {
        ASSERT_TRUE(end.exited) << testing::ReadAll(dir_ / "print.err");
        EXPECT_EQ(end.status, 0) << testing::ReadAll(dir_ / "print.err");
        ASSERT_TRUE(end.endOfFile) << "the pipe stayed open after the print";
        EXPECT_LT(*end.endOfFile - *end.exited, kEndAfterExit);
        EXPECT_EQ(std::count(end.bytes.begin(), end.bytes.end(), '\n'), kJobs);
        EXPECT_NE(end.bytes.find("row30"), std::string::npos);
        EXPECT_FALSE(Offices().empty()) << "the office did not keep running";
    }

    testing::TempDir dir_;
    std::string pipe_;
    std::string display_;
    int lockFd_ = -1;
};

TEST_F(PrintIntoPipe, HeadlessOfficeThatKeepsRunning) {
    ASSERT_NO_FATAL_FAILURE(UseTheOfficeToo());
    const PipeEnd end = PrintThroughAPipe();
    ExpectThePipeEndsWithThePrint(end);
}

TEST_F(PrintIntoPipe, WindowedOfficeThatStaysForTheUser) {
    if (!testing::PrivateDisplay::Available()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    testing::PrivateDisplay display;
    display_ = display.Name();
    const PipeEnd end = PrintThroughAPipe();
    ExpectThePipeEndsWithThePrint(end);
    const fs::path screenshots = fs::path(RIVARAD_BUILD_DIR) / "screenshots";
    fs::create_directories(screenshots);
    EXPECT_TRUE(display.Screenshot(screenshots / "print_pipe_windowed_office.png"));
}

// Three `--active` prints racing a file print in one office, round after round: each active
// print prints the user's workbook (never the copy the file print loaded), the file print its
// file, all exit 0, none crashes.
TEST_F(PrintIntoPipe, ActivePrintsRacingAFilePrintEachPrintTheirOwnWorkbook) {
    auto& office = testing::PrivateOffice::Shared();
    fs::create_directories(dir_ / "home");
    EXPECT_EQ(
        testing::WaitForTool(
            testing::StartTool({RIVARAD_PRINT_EXE, "--import", (dir_ / "settings.reg").string()},
                               Environment(), dir_ / "import.out", dir_ / "import.err"))
            .status,
        0);
    {
        std::ofstream users(dir_ / "users.csv");
        for (int row = 1; row <= kRows; ++row) {
            users << "mine" << row << "," << row << "\n";
        }
    }
    auto connection = office::TryConnect(office.Options().pipeName);
    ASSERT_TRUE(connection.has_value());
    auto users = connection->Desktop()->loadComponentFromURL(
        office::FileUrl((dir_ / "users.csv").string()), "_blank", 0,
        office::Properties({{"Hidden", css::uno::Any(true)}}));
    const auto print = [&](const std::string& name, std::vector<std::string> what) {
        std::vector<std::string> args = {RIVARAD_PRINT_EXE, "--pipe", office.Options().pipeName,
                                         "--stdout"};
        args.insert(args.end(), what.begin(), what.end());
        return testing::StartTool(args, Environment(), dir_ / (name + ".out"),
                                  dir_ / (name + ".err"));
    };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::vector<testing::ToolRun> active;
        const testing::ToolRun file = print("file", {(dir_ / "book.csv").string()});
        for (int i = 0; i < 3; ++i) {
            active.push_back(print("active" + std::to_string(i), {"--active"}));
        }
        const testing::ToolOutcome printed = testing::WaitForTool(file);
        EXPECT_EQ(printed.status, 0) << printed.err;
        EXPECT_NE(printed.out.find("row30"), std::string::npos);
        EXPECT_EQ(printed.out.find("mine"), std::string::npos);
        for (const auto& run : active) {
            const testing::ToolOutcome outcome = testing::WaitForTool(run);
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_NE(outcome.out.find("mine30"), std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.out.find("row"), std::string::npos) << "another print's workbook";
        }
    }
    css::uno::Reference<css::util::XCloseable>(users, css::uno::UNO_QUERY_THROW)->close(true);
}

}  // namespace
}  // namespace rivarad
