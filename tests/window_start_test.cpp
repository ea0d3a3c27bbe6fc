// The window program started where it cannot open its window: without a display it says so
// and ends with status 1, a wrong command line ends with status 2 before any display is
// needed, and neither ends with Qt's abort and its advice to reinstall.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_files.h"

namespace rivarad::testing {
namespace {

struct Start {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    const char* said;  // a piece of what it writes to standard error
};

TEST(WindowStart, WithoutADisplayOrWithAWrongCommandLineItSaysSo) {
    const Start starts[] = {
        {"no display",
         {},
         {"QT_QPA_PLATFORM=xcb", "LANGUAGE=en"},
         1,
         "rivarad: no display to open the window on (DISPLAY=\"\")"},
        {"a display nobody serves",
         {},
         {"QT_QPA_PLATFORM=xcb", "DISPLAY=:8831", "LANGUAGE=en"},
         1,
         "(DISPLAY=:8831): start rivarad on a desktop, or print without a window"},
        {"in Russian",
         {},
         {"QT_QPA_PLATFORM=xcb", "LANGUAGE=ru"},
         1,
         "rivarad: нет экрана, на котором открыть окно"},
        {"an unknown option",
         {"--bogus"},
         {"QT_QPA_PLATFORM=xcb", "LANGUAGE=en"},
         2,
         "rivarad: unknown option --bogus"},
        {"a sheet out of range beside Qt's own option",
         {"-platform", "xcb", "--sheet", "200"},
         {"LANGUAGE=en"},
         2,
         "rivarad: the sheet number must lie between 1 and 99"},
    };
    TempDir dir;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        std::vector<std::string> args = {RIVARAD_WINDOW_EXE};
        args.insert(args.end(), start.args.begin(), start.args.end());
        std::vector<std::string> env = start.env;
        env.push_back("HOME=" + dir.path().string());
        env.push_back("XDG_RUNTIME_DIR=" + dir.path().string());
        const ToolOutcome outcome =
            WaitForTool(StartTool(args, env, dir.path() / "out", dir.path() / "err"));
        EXPECT_EQ(outcome.status, start.status) << outcome.err;
        EXPECT_NE(outcome.err.find(start.said), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("Reinstalling"), std::string::npos) << outcome.err;
    }
}

}  // namespace
}  // namespace rivarad::testing
