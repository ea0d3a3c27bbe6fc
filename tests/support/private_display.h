#pragma once

// A private X server for tests that need windows: Xvfb on a display number of its own with the
// openbox window manager, both started and ended by their process ids.
//
//   if (!rivarad::testing::PrivateDisplay::Available()) GTEST_SKIP() << "...";
//   rivarad::testing::PrivateDisplay display;   // sets DISPLAY for this process
//   display.Screenshot(dir / "after-print.png");
//
// The display is reachable through its local socket only (no TCP).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rivarad::testing {

class PrivateDisplay {
  public:
    // Whether Xvfb is installed.
    static bool Available();

    // Starts Xvfb and openbox, waits until the window manager runs and points DISPLAY at the
    // new server (for this process and what it starts); throws when either does not start.
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& Name() const { return name_; }

    // The titles of the windows that are mapped on the screen (not minimized, not hidden).
    std::vector<std::string> VisibleWindowTitles() const;
    // Waits until a mapped window's title contains text; false when none does in time.
    bool WaitForWindow(const std::string& text, std::chrono::seconds timeout) const;

    // Saves a picture of the whole screen (PNG, through ImageMagick's import); false on failure.
    bool Screenshot(const std::filesystem::path& file) const;

  private:
    std::string name_;
    std::string previous_;
    bool hadPrevious_ = false;
    pid_t server_ = 0;
    pid_t windowManager_ = 0;
    pid_t watchdog_ = 0;  // ends both should this process die without ending them
};

// A private session bus (dbus-daemon) with AT-SPI's accessibility bus launcher on it, as a
// desktop session has them: a Qt program started afterwards with QT_ACCESSIBILITY=1 shows its
// windows to AT-SPI clients (screen readers, tests/accessibility_walk.py). It points
// DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR (where the buses put their sockets) at its own
// until it ends. Start it after the PrivateDisplay whose windows are to be read.
class PrivateAccessibilityBus {
  public:
    // Whether dbus-daemon, dbus-send and the launcher (its path) are installed.
    static bool Available(const std::string& launcher);

    // Starts both and waits until the launcher owns its name on the session bus; throws when
    // either does not start.
    explicit PrivateAccessibilityBus(const std::string& launcher);
    ~PrivateAccessibilityBus();
    PrivateAccessibilityBus(const PrivateAccessibilityBus&) = delete;
    PrivateAccessibilityBus& operator=(const PrivateAccessibilityBus&) = delete;

  private:
    void Stop();

    std::filesystem::path runtime_;
    // The variables it sets, as they were before.
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
    pid_t bus_ = 0;
    pid_t launcher_ = 0;
    pid_t watchdog_ = 0;
};

// Runs a program (found on PATH) with the given arguments, waits for it and gives its standard
// output; status is its exit status, -1 when it could not run or was killed.
struct RunResult {
    int status = -1;
    std::string out;
};
RunResult RunProgram(const std::vector<std::string>& args);

}  // namespace rivarad::testing
