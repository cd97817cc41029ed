/*
 * Checks how the log folder and the website data folders are derived from the XDG variables and
 * HOME. Each parameterized test writes the variables of its case into the real process
 * environment, calls the function under test once, and compares either the resulting path or the
 * error text. The suites are tables, so a new situation usually needs just another row.
 * Environment changes outlive a test, so a test has to set or unset every variable its function
 * depends on before the call.
 */
#include "config/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

namespace mirtolex_console::config {
namespace {

struct PathCase {
    const char* name;
    // nullopt leaves the variable unset, while "" sets it to an empty value. These are different
    // environments, and the table has rows for both because they must resolve alike.
    std::optional<std::string> state_home;
    std::optional<std::string> home;
    std::optional<std::string> expected;  // nothing: no folder
};

// Unsetting on nullopt matters as much as setting: it removes a value left by an earlier case or
// inherited from the shell that started the tests.
void set_or_unset(const char* variable, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(variable, value->c_str(), 1);
    } else {
        ::unsetenv(variable);
    }
}

// GoogleTest finds this overload through the argument's namespace, so a failure prints the case
// name instead of the raw bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class LogFolder : public testing::TestWithParam<PathCase> {};

TEST_P(LogFolder, ResolvesFromStateHomeThenHome) {
    const auto& c = GetParam();
    set_or_unset("XDG_STATE_HOME", c.state_home);
    set_or_unset("HOME", c.home);
    const auto folder = application_log_folder("io.mirtolex.console");
    if (c.expected) {
        // ASSERT stops the test here on an error, because the next line dereferences the result.
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(folder->string(), *c.expected);
    } else {
        ASSERT_FALSE(folder);
        EXPECT_NE(folder.error().find("no home folder"), std::string::npos);
    }
}

// An empty or relative XDG_STATE_HOME counts as unset: "state" with HOME=/home/u gives the folder
// under /home/u/.local/state. HOME must be absolute as well, but it is not needed while
// XDG_STATE_HOME is usable.
INSTANTIATE_TEST_SUITE_P(
    Environment, LogFolder,
    testing::Values(
        PathCase{"StateHome", "/s", "/home/u", "/s/io.mirtolex.console/logs"},
        PathCase{"Home", std::nullopt, "/home/u", "/home/u/.local/state/io.mirtolex.console/logs"},
        PathCase{"EmptyStateHome", "", "/home/u", "/home/u/.local/state/io.mirtolex.console/logs"},
        PathCase{"RelativeStateHome", "state", "/home/u",
                 "/home/u/.local/state/io.mirtolex.console/logs"},
        PathCase{"StateHomeWithoutHome", "/s", std::nullopt, "/s/io.mirtolex.console/logs"},
        PathCase{"NoHome", std::nullopt, std::nullopt, std::nullopt},
        PathCase{"EmptyHome", std::nullopt, "", std::nullopt},
        PathCase{"RelativeHome", std::nullopt, "home", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct WebsiteDataCase {
    const char* name;
    std::optional<std::string> data_home;
    std::optional<std::string> cache_home;
    std::optional<std::string> home;
    std::optional<std::pair<std::string, std::string>> expected;  // nothing: no folders
};

void PrintTo(const WebsiteDataCase& c, std::ostream* out) { *out << c.name; }

class WebsiteData : public testing::TestWithParam<WebsiteDataCase> {};

TEST_P(WebsiteData, NamesBothFoldersByTheIdentifier) {
    const auto& c = GetParam();
    set_or_unset("XDG_DATA_HOME", c.data_home);
    set_or_unset("XDG_CACHE_HOME", c.cache_home);
    set_or_unset("HOME", c.home);
    const auto folders = website_data_folders("io.mirtolex.console.dev");
    if (c.expected) {
        ASSERT_TRUE(folders) << folders.error();
        EXPECT_EQ(std::pair(folders->data.string(), folders->cache.string()), *c.expected);
    } else {
        ASSERT_FALSE(folders);
        EXPECT_NE(folders.error().find("no home folder"), std::string::npos);
    }
}

// Each XDG variable falls back to HOME on its own, yet the result is both folders or an error: in
// CacheWithoutHome the data folder is known, but the cache folder needs HOME, so the whole call
// fails.
INSTANTIATE_TEST_SUITE_P(
    Environment, WebsiteData,
    testing::Values(
        WebsiteDataCase{"XdgFolders", "/d", "/c", "/home/u",
                        std::pair("/d/io.mirtolex.console.dev", "/c/io.mirtolex.console.dev")},
        WebsiteDataCase{"Home", std::nullopt, std::nullopt, "/home/u",
                        std::pair("/home/u/.local/share/io.mirtolex.console.dev",
                                  "/home/u/.cache/io.mirtolex.console.dev")},
        WebsiteDataCase{"RelativeXdgFolders", "data", "cache", "/home/u",
                        std::pair("/home/u/.local/share/io.mirtolex.console.dev",
                                  "/home/u/.cache/io.mirtolex.console.dev")},
        WebsiteDataCase{"XdgFoldersWithoutHome", "/d", "/c", std::nullopt,
                        std::pair("/d/io.mirtolex.console.dev", "/c/io.mirtolex.console.dev")},
        WebsiteDataCase{"CacheWithoutHome", "/d", std::nullopt, std::nullopt, std::nullopt},
        WebsiteDataCase{"NoHome", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirtolex_console::config
