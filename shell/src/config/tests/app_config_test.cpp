/*
 * Checks the finished configuration, the command grants and the MIME types against values written
 * out by hand. Most of the tests build the real configuration from the deployment and flavour
 * linked into the test program, so they also fail when those build-time values change. The grants
 * are tested from two sides: the counts per group catch additions and removals, and the named
 * commands and prefixes catch a wrong grant that leaves the counts intact.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include <map>

#include "config/asset_table.h"
#include "config/capability.h"

namespace mirtolex_console::config {
namespace {

// The identifier and scheme come from the linked flavour, so this test passes only with a flavour
// that carries exactly these two values.
TEST(AppConfig, CarriesThePackageIdentity) {
    const auto config = build_app_config();
    // Stops the test here on failure, because the lines below read through the result.
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->product_name, "Mirtolex Console");
    EXPECT_EQ(config->version, "0.13.0");
    EXPECT_EQ(config->bundle_identifier, "io.mirtolex.console");
    EXPECT_EQ(config->package_name, "mirtolex-console");
    EXPECT_EQ(config->authors, "Mirtolex");
    EXPECT_EQ(config->description, "Mirtolex native cloud console");
    EXPECT_EQ(config->deep_link_schemes, std::vector<std::string>{"mirtolex-console"});
    EXPECT_TRUE(config->updater_endpoint.starts_with("https://"));
    EXPECT_TRUE(config->updater_endpoint.ends_with("/desktop/latest.json"));
}

TEST(AppConfig, MainWindowValues) {
    // value() throws if the configuration could not be built, which fails the test. The window is
    // taken into a local object, so it outlives the temporary configuration.
    const auto window = build_app_config().value().main_window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.page, "index.html");
    EXPECT_EQ(window.title, "Mirtolex Console");
    // Comparing pairs reports both numbers in a single failure.
    EXPECT_EQ(std::pair(window.width, window.height), std::pair(1280, 832));
    EXPECT_EQ(std::pair(window.min_width, window.min_height), std::pair(640, 480));
    EXPECT_EQ(std::pair(window.traffic_light_x, window.traffic_light_y), std::pair(23, 30));
    // Maps a field's name to its actual and its expected value, so that the loop below can name
    // the flag that differs.
    const std::map<std::string, std::pair<bool, bool>> flags{
        {"centered", {window.centered, true}},
        {"resizable", {window.resizable, true}},
        {"maximizable", {window.maximizable, true}},
        {"minimizable", {window.minimizable, true}},
        {"closable", {window.closable, true}},
        {"fullscreen", {window.fullscreen, false}},
        {"maximized", {window.maximized, false}},
        {"focused", {window.focused, true}},
        {"visible", {window.visible, true}},
        {"decorations", {window.decorations, true}},
        {"transparent", {window.transparent, true}},
        {"dark_theme", {window.dark_theme, true}},
        {"overlay_title_bar", {window.overlay_title_bar, true}},
        {"title_hidden", {window.title_hidden, true}},
        {"accept_first_mouse", {window.accept_first_mouse, true}},
        {"shadow", {window.shadow, true}},
        {"sidebar_vibrancy", {window.sidebar_vibrancy, true}},
        {"shell_drag_drop", {window.shell_drag_drop, false}},
        {"zoom_hotkeys", {window.zoom_hotkeys, false}},
    };
    for (const auto& [name, values] : flags) EXPECT_EQ(values.first, values.second) << name;
}

// The counts add up as 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 30 + 1 + 1 + 1 = 97, so a new command
// needs its group's count and the total changed together.
TEST(AppCapability, GrantsNinetySevenCommandsWithTheCountsPerGroup) {
    const std::map<std::string_view, std::size_t> expected{
        {"app", 8},     {"event", 4},     {"image", 5}, {"menu", 22},
        {"path", 8},    {"resources", 1}, {"tray", 12}, {"webview", 4},
        {"window", 30}, {"deep-link", 1}, {"log", 1},   {"os", 1}};
    std::map<std::string_view, std::size_t> counts;
    for (const auto& group : capability_groups()) counts[group.group] = group.commands.size();
    // Comparing whole maps also catches a group that is missing, added or renamed, not just a
    // wrong count.
    EXPECT_EQ(counts, expected);

    const auto capability = build_app_config().value().capability;
    EXPECT_EQ(capability.size(), 97u);  // a set: no command is listed twice
    for (const auto& command : capability) EXPECT_TRUE(command.starts_with("plugin:")) << command;
}

// Looks first for commands the page needs, then scans the full set for groups and setters it must
// not have.
TEST(AppCapability, GrantsThePageCommandsAndNothingOfOpenerUpdaterOrWindowState) {
    const auto capability = build_app_config().value().capability;
    for (const auto* granted :
         {"plugin:window|start_dragging", "plugin:window|set_badge_count", "plugin:log|log",
          "plugin:os|platform", "plugin:deep-link|get_current", "plugin:event|listen",
          "plugin:event|unlisten", "plugin:event|emit"}) {
        EXPECT_TRUE(capability.contains(granted)) << granted;
    }
    for (const auto& command : capability) {
        // The trailing bar makes the whole group name match, so "plugin:shell|" would not catch a
        // group whose name merely begins with shell.
        for (const auto* refused : {"plugin:opener|", "plugin:shell|", "plugin:updater|",
                                    "plugin:window-state|", "plugin:process|"}) {
            EXPECT_FALSE(command.starts_with(refused)) << command;
        }
        // Guards a whole prefix: another os command fails here even if the expected counts were
        // raised to fit it.
        if (command.starts_with("plugin:os|")) {
            EXPECT_EQ(command, "plugin:os|platform");
        }
        // set_badge_count is the one window setter allowed. Commands without the set_ prefix, such
        // as start_dragging, are not covered by this check.
        if (command.starts_with("plugin:window|set_")) {
            EXPECT_EQ(command, "plugin:window|set_badge_count");
        }
    }
}

struct ContentTypeCase {
    std::string_view path;
    std::string_view type;
};

TEST(ContentType, FollowsTheExtension) {
    // The last three cases cover the fallback: no dot at all, a dot only in the folder name, and
    // ".JSX", which must not match ".js" by its beginning or by ignoring case.
    const ContentTypeCase cases[] = {
        {"/index.html", "text/html"},
        {"/assets/a-1.js", "text/javascript"},
        {"/vendor/m/x.mjs", "text/javascript"},
        {"/assets/s.css", "text/css"},
        {"/assets/f.woff2", "font/woff2"},
        {"/assets/f.woff", "font/woff"},
        {"/assets/f.ttf", "font/ttf"},
        {"/assets/i.svg", "image/svg+xml"},
        {"/assets/noext", "application/octet-stream"},
        {"/assets.d/noext", "application/octet-stream"},
        {"/assets/x.JSX", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for_path(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace mirtolex_console::config
