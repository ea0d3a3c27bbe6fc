/*
 * Checks which directory ConfigDirectory returns for combinations of HOME and XDG_CONFIG_HOME.
 * Each row of the table is put into the process environment by an Environment object, the result
 * is compared while that object lives, and its destructor puts the old values back before the next
 * row. An absolute XDG_CONFIG_HOME wins; otherwise the result is .config below HOME, or below the
 * account's home when HOME is unset or empty.
 */
#include "home_directory.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rivarad {
namespace {

// Sets HOME and XDG_CONFIG_HOME for one case (nullopt: unset) and restores them afterwards.
class Environment {
  public:
    Environment(std::optional<std::string> home, std::optional<std::string> config) {
        Set("HOME", home);
        Set("XDG_CONFIG_HOME", config);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        }
    }

  private:
    void Set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv or unsetenv runs, since the pointer from getenv
        // may not survive the change. A nullopt records that the variable was unset, so the
        // destructor unsets it again.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ConfigDirectory, FollowsTheXdgRule) {
    // Read from the password database, so the expectation does not depend on the HOME the test was
    // started with.
    const std::string account = ::getpwuid(::getuid())->pw_dir;
    const struct {
        std::optional<std::string> home;
        std::optional<std::string> config;
        std::string expected;
    } cases[] = {
        {"/home/u", "/srv/config", "/srv/config"},
        {"/home/u", std::nullopt, "/home/u/.config"},
        {"/home/u", "", "/home/u/.config"},
        // A relative XDG_CONFIG_HOME is ignored.
        {"/home/u", "config", "/home/u/.config"},
        {std::nullopt, "/srv/config", "/srv/config"},
        // Without HOME, the home of the password entry.
        {std::nullopt, std::nullopt, account + "/.config"},
        {"", "relative", account + "/.config"},
    };
    for (const auto& c : cases) {
        const Environment environment(c.home, c.config);
        EXPECT_EQ(ConfigDirectory().string(), c.expected)
            << "HOME=" << c.home.value_or("(unset)")
            << " XDG_CONFIG_HOME=" << c.config.value_or("(unset)");
    }
}

}  // namespace
}  // namespace rivarad
