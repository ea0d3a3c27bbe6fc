// One window per user: the real rivarad started twice on a private X server (Xvfb with
// openbox). The second start hands its sheet number and file to the window already open, which
// comes to the front showing them, and ends with 0; a socket left by a killed window does not
// keep the next start from opening one; two starts at once give one window. Pictures of the
// screen go to build/screenshots/.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "private_display.h"
#include "test_files.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RunProgram;

std::map<std::string, std::string> ReadState(const fs::path& file) {
    std::map<std::string, std::string> state;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find('=');
        if (at != std::string::npos) {
            state[line.substr(0, at)] = line.substr(at + 1);
        }
    }
    return state;
}

// Whether the process still runs (and has not ended as a zombie of this test).
bool Running(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

// The exit status of the process once it ends within the time, else -1.
int ExitWithin(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

class WindowOnceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::PrivateDisplay::Available()) {
            GTEST_SKIP() << "Xvfb is not installed (./dev test installs it): no display to "
                            "test the window's starts on";
        }
        display_ = std::make_unique<testing::PrivateDisplay>();
        // The programs get the test's runtime directory (the socket's) and Qt's X11 platform.
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        for (const char* name : {"books", "other"}) {
            fs::create_directories(dir_ / name);
        }
        std::ofstream(dir_ / "books" / "ledger.csv") << "Nails,12\n";
        std::ofstream(dir_ / "other" / "stock.csv") << "Screws,7\n";
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            if (Running(pid)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    pid_t Start(std::vector<std::string> args, const fs::path& cwd) {
        args.insert(args.begin(), RIVARAD_WINDOW_EXE);
        const std::string name = "run" + std::to_string(started_.size());
        const testing::ToolRun run =
            testing::StartTool(args,
                               {"DISPLAY=" + display_->Name(), "HOME=" + dir_.string(),
                                "XDG_CONFIG_HOME=" + (dir_ / ".config").string(), "LC_ALL=C.UTF-8",
                                "RIVARAD_STATE_FILE=" + state_.string()},
                               dir_ / (name + ".out"), dir_ / (name + ".err"), cwd);
        started_.push_back(run.pid);
        return run.pid;
    }

    // The state the window writes at start and after taking a later start's arguments.
    std::map<std::string, std::string> WaitForState(std::chrono::seconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!fs::exists(state_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        auto state = ReadState(state_);
        fs::remove(state_);
        return state;
    }

    int RivaradWindows() const {
        int count = 0;
        for (const auto& title : display_->VisibleWindowTitles()) {
            count += title == "Rivarad" ? 1 : 0;
        }
        return count;
    }

    // The process whose window has the input focus.
    pid_t ActiveWindowPid() const {
        const auto found = RunProgram({"xdotool", "getactivewindow", "getwindowpid"});
        return found.status == 0 ? std::atoi(found.out.c_str()) : 0;
    }

    testing::TempDir temp_{"rivarad-window-once."};
    fs::path dir_ = temp_.Path();
    fs::path runtime_ = dir_ / "runtime";
    fs::path state_ = dir_ / "state";
    std::unique_ptr<testing::PrivateDisplay> display_;
    std::vector<pid_t> started_;
};

TEST_F(WindowOnceTest, SecondStartHandsItsFileToTheWindowAlreadyOpen) {
    const pid_t first = Start({"--sheet", "2", (dir_ / "books" / "ledger.csv").string()}, dir_);
    const auto opened = WaitForState();
    EXPECT_EQ(opened.at("sheet"), "2");
    EXPECT_EQ(opened.at("file"), "ledger.csv");
    ASSERT_TRUE(display_->WaitForWindow("Rivarad", 30s));
    // Another window takes the front before the second start.
    RunProgram({"xdotool", "search", "--name", "^Rivarad$", "windowminimize"});
    std::this_thread::sleep_for(500ms);

    // A file named relative to the second start's own directory.
    const pid_t second = Start({"--sheet", "3", "stock.csv"}, dir_ / "other");
    EXPECT_EQ(ExitWithin(second, 30s), 0);
    const auto taken = WaitForState();
    EXPECT_EQ(taken.at("sheet"), "3");
    EXPECT_EQ(taken.at("active"), "0");
    EXPECT_EQ(taken.at("directory"), (dir_ / "other").string());
    EXPECT_EQ(taken.at("file"), "stock.csv");
    EXPECT_TRUE(Running(first));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(RivaradWindows(), 1);
    EXPECT_EQ(ActiveWindowPid(), first);
    EXPECT_TRUE(display_->Screenshot(fs::path(RIVARAD_BUILD_DIR) / "screenshots" /
                                     "window-second-start.png"));

    // A bare start only brings the window to the front; --active ticks the box.
    EXPECT_EQ(ExitWithin(Start({"--active"}, dir_), 30s), 0);
    const auto ticked = WaitForState();
    EXPECT_EQ(ticked.at("active"), "1");
    EXPECT_EQ(ticked.at("sheet"), "3");
    EXPECT_EQ(ticked.at("file"), "stock.csv");
    // A wrong command line is refused by the start itself, as always.
    EXPECT_EQ(ExitWithin(Start({"--sheet", "100"}, dir_), 30s), 2);
    EXPECT_TRUE(Running(first));
}

TEST_F(WindowOnceTest, SocketOfAKilledWindowDoesNotBlockTheNextStart) {
    const pid_t first = Start({}, dir_);
    WaitForState();
    kill(first, SIGKILL);
    ASSERT_EQ(ExitWithin(first, 10s), -1);
    bool socketLeft = false;
    for (const auto& entry : fs::directory_iterator(runtime_)) {
        socketLeft = socketLeft || fs::is_socket(entry.status());
    }
    EXPECT_TRUE(socketLeft);

    const pid_t next = Start({"--sheet", "4"}, dir_);
    EXPECT_EQ(WaitForState().at("sheet"), "4");
    EXPECT_TRUE(display_->WaitForWindow("Rivarad", 30s));
    EXPECT_TRUE(Running(next));
    // And that window takes the start after it.
    EXPECT_EQ(ExitWithin(Start({"--sheet", "5"}, dir_), 30s), 0);
    EXPECT_EQ(WaitForState().at("sheet"), "5");
}

TEST_F(WindowOnceTest, StartsAtOnceGiveOneWindow) {
    std::vector<pid_t> starts;
    for (int i = 0; i < 4; ++i) {
        starts.push_back(Start({"--sheet", std::to_string(i + 1)}, dir_));
    }
    // Three hand over and end with 0; one stays the window.
    int handedOver = 0;
    int ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (ended < 3 && std::chrono::steady_clock::now() < deadline) {
        for (pid_t& pid : starts) {
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                ++ended;
                handedOver += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
                pid = 0;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(handedOver, 3);
    ASSERT_TRUE(display_->WaitForWindow("Rivarad", 30s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(RivaradWindows(), 1);
}

}  // namespace
}  // namespace rivarad
