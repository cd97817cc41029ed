#include "config/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace mirtolex_console::config {
namespace {

struct PathCase {
    const char* name;
    std::optional<std::string> state_home;
    std::optional<std::string> home;
    std::optional<std::string> expected;  // nothing: no folder
};

void set_or_unset(const char* variable, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(variable, value->c_str(), 1);
    } else {
        ::unsetenv(variable);
    }
}

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class LogFolder : public testing::TestWithParam<PathCase> {};

TEST_P(LogFolder, ResolvesFromStateHomeThenHome) {
    const auto& c = GetParam();
    set_or_unset("XDG_STATE_HOME", c.state_home);
    set_or_unset("HOME", c.home);
    const auto folder = application_log_folder("io.mirtolex.console");
    if (c.expected) {
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(folder->string(), *c.expected);
    } else {
        ASSERT_FALSE(folder);
        EXPECT_NE(folder.error().find("no home folder"), std::string::npos);
    }
}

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

}  // namespace
}  // namespace mirtolex_console::config
