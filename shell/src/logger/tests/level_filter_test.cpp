/*
 * Pins down which records the level filter lets through, by level and by the name of the target
 * they come from. One table runs against a filter built at Info: the application's own targets
 * pass from Info up, every other target in it from Warn up. A separate test builds filters at
 * other levels to show which half of the rule the constructor's level moves.
 */
#include "logger/level_filter.h"

#include <gtest/gtest.h>

namespace mirtolex_console::logger {
namespace {

struct FilterCase {
    Level level;
    std::string_view target;
    bool passes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase; without it a failing row would be printed as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << "level " << static_cast<int>(c.level) << " of \"" << c.target << "\"";
}

class LevelFilterTable : public testing::TestWithParam<FilterCase> {};

TEST_P(LevelFilterTable, AppliesGlobalWarnAndApplicationInfo) {
    const auto& c = GetParam();
    EXPECT_EQ(LevelFilter(Level::Info).passes(c.level, c.target), c.passes)
        << c.target << " at level " << static_cast<int>(c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, LevelFilterTable,
    testing::Values(FilterCase{Level::Info, "mirtolex_console", true},
                    FilterCase{Level::Info, "mirtolex_console::updater", true},
                    FilterCase{Level::Info, "mirtolex_console::app_setup", true},
                    FilterCase{Level::Info, "mirtolex_console::secure_storage::keychain", true},
                    FilterCase{Level::Debug, "mirtolex_console::updater", false},
                    FilterCase{Level::Trace, "mirtolex_console", false},
                    // Names that only look like the application's own.
                    FilterCase{Level::Info, "mirtolex_console_helper", false},
                    FilterCase{Level::Info, "mirtolex_consol", false},
                    FilterCase{Level::Info, "other::mirtolex_console", false},
                    FilterCase{Level::Info, "webview", false}, FilterCase{Level::Info, "", false},
                    FilterCase{Level::Debug, "webview", false},
                    FilterCase{Level::Warn, "webview", true},
                    FilterCase{Level::Error, "webview", true},
                    FilterCase{Level::Warn, "libsoup", true}, FilterCase{Level::Error, "", true},
                    FilterCase{Level::Warn, "mirtolex_console::diagnostics", true},
                    FilterCase{Level::Error, "mirtolex_console", true}));

// The level given to the constructor governs the application's targets alone. At Error a Warn of
// the updater is dropped while one of "webview" still passes, and at Trace an Info of "webview"
// stays out.
TEST(LevelFilter, ApplicationLevelIsConfigurable) {
    const LevelFilter quiet(Level::Error);
    EXPECT_FALSE(quiet.passes(Level::Warn, "mirtolex_console::updater"));
    EXPECT_TRUE(quiet.passes(Level::Warn, "webview"));
    const LevelFilter verbose(Level::Trace);
    EXPECT_TRUE(verbose.passes(Level::Trace, "mirtolex_console"));
    EXPECT_FALSE(verbose.passes(Level::Info, "webview"));
}

}  // namespace
}  // namespace mirtolex_console::logger
