/*
 * Checks how the menu bar is assembled from different default menus and what a chosen item does.
 * Small builder functions make menus as plain values; constants built from them describe the
 * default submenus and the submenus expected afterwards, and the table test compares whole bars by
 * value. The handler tests pass item ids to `handle_menu_event` with a recording window and a
 * recording opener, then compare the recorded calls. The constants are built from one another, so
 * their order of definition matters.
 */
#include "app_setup/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_setup/tests/fake_app.h"
#include "config/deployment.h"

namespace mirtolex_console::app_setup {
namespace {

using platform::Menu;
using platform::MenuItem;
using platform::OwnItem;
using platform::PredefinedAction;
using platform::PredefinedItem;
using platform::Separator;
using platform::Submenu;

// `text` may be nullopt, which stands for a predefined item whose text cannot be read.
MenuItem shell_item(PredefinedAction action, std::optional<std::string> text) {
    return {PredefinedItem{action, std::move(text)}};
}
MenuItem own(std::string id, std::string text, std::optional<std::string> key = std::nullopt) {
    return {OwnItem{std::move(id), std::move(text), std::move(key)}};
}
MenuItem separator() { return {Separator{}}; }
// The submenu is filled in member by member and then wrapped, because a bar and a submenu both
// hold their entries as `MenuItem`.
MenuItem sub(std::string text, std::vector<MenuItem> items) {
    Submenu made;
    made.text = std::move(text);
    made.items = std::move(items);
    return {std::move(made)};
}
Menu menu_of(std::vector<MenuItem> items) {
    Menu menu;
    menu.items = std::move(items);
    return menu;
}

using enum PredefinedAction;
// Namespace-scope objects of one source file are initialized from top to bottom. A constant that
// uses another must stay below it, or it would copy an object that is not yet constructed.
const MenuItem app_menu = sub("Mirtolex Console", {shell_item(About, "About Mirtolex Console"),
                                                   separator(), shell_item(Quit, "Quit")});
const MenuItem file_menu = sub("File", {shell_item(CloseWindow, "Close Window")});
const MenuItem edit_menu =
    sub("Edit", {shell_item(Undo, "Undo"), shell_item(Redo, "Redo"), separator(),
                 shell_item(Cut, "Cut"), shell_item(Copy, "Copy"), shell_item(Paste, "Paste"),
                 shell_item(SelectAll, "Select All")});
const MenuItem view_menu = sub("View", {shell_item(FullScreen, "Full Screen")});
const MenuItem window_menu =
    sub("Window", {shell_item(Minimize, "Minimize"), shell_item(CloseWindow, "Close Window")});
const MenuItem help_menu = sub("Help", {});

// Kept apart from the lists because its place varies: under About when there is an application
// submenu, otherwise in Help.
const MenuItem check_updates = own("check-updates", "Check for Updates\u2026");
// These open the File submenu in exactly this order, ahead of whatever the default File submenu
// keeps.
const std::vector<MenuItem> file_own_items = {
    own("new-session", "New Session", "CmdOrCtrl+N"),
    own("import-session", "Import Claude Code Session\u2026"),
    own("new-tab", "New Tab", "CmdOrCtrl+T"),
    own("close-tab", "Close Tab", "CmdOrCtrl+W"),
    own("reopen-tab", "Reopen Closed Tab", "CmdOrCtrl+Shift+T"),
};
// Separate from the list above because it closes the File submenu: items kept from the defaults
// come between the two. It has the same text as the predefined item that is dropped, but it is an
// own item.
const MenuItem close_window = own("close-window", "Close Window", "CmdOrCtrl+Shift+W");
// The default File holds just the predefined Close Window, so nothing is left of it: the result is
// the five own items followed by the own Close Window.
const MenuItem assembled_file = [] {
    auto items = file_own_items;
    items.push_back(close_window);
    return sub("File", items);
}();
// The update item takes position 1, between About and the separator that followed it in the
// defaults.
const MenuItem assembled_app =
    sub("Mirtolex Console", {shell_item(About, "About Mirtolex Console"), check_updates,
                             separator(), shell_item(Quit, "Quit")});
// The predefined Close Window is gone from here as well, and no own item replaces it in this
// submenu.
const MenuItem assembled_window = sub("Window", {shell_item(Minimize, "Minimize")});
// The part of Help that comes first in both variants below; items already in a default Help follow
// its separator.
const std::vector<MenuItem> help_head = {own("documentation", "Mirtolex Documentation"),
                                         own("keyboard-shortcuts", "Keyboard Shortcuts"),
                                         separator()};
const MenuItem report_problem = own("report-problem", "Report a Problem\u2026");
const MenuItem assembled_help = [] {
    auto items = help_head;
    items.push_back(report_problem);
    return sub("Help", items);
}();
// The variant for a bar without an application submenu: the update item goes after the separator
// and before the problem report, giving five entries instead of four.
const MenuItem help_with_updates = [] {
    auto items = help_head;
    items.push_back(check_updates);
    items.push_back(report_problem);
    return sub("Help", items);
}();
const MenuItem developer =
    sub("Developer", {own("toggle-devtools", "Toggle Developer Tools", "CmdOrCtrl+Alt+I")});

// Each case gives a default menu and the complete bar expected from it, so a misplaced, missing or
// additional item anywhere fails the comparison.
TEST(AssembleMenuBar, BuildsTheBarFromEachShapeOfDefaults) {
    struct Case {
        const char* name;
        Menu defaults;
        Menu expected;
    };
    // Missing submenus are appended, File before Help, and Developer comes last. An empty default
    // menu therefore gives File, Help, Developer, while Tools and Help give Tools, Help, File,
    // Developer. Edit and View pass through unchanged. Only a first item that is a submenu opening
    // with About receives the update item; in the other shapes it lands in Help.
    const Case cases[] = {
        {"the shell's default menu",
         menu_of({app_menu, file_menu, edit_menu, view_menu, window_menu, help_menu}),
         menu_of({assembled_app, assembled_file, edit_menu, view_menu, assembled_window,
                  assembled_help, developer})},
        {"no File: a new one goes at the end",
         menu_of({app_menu, edit_menu, window_menu, help_menu}),
         menu_of({assembled_app, edit_menu, assembled_window, assembled_help, assembled_file,
                  developer})},
        {"no Help: a new one goes at the end",
         menu_of({app_menu, file_menu, edit_menu, window_menu}),
         menu_of({assembled_app, assembled_file, edit_menu, assembled_window, assembled_help,
                  developer})},
        {"no application submenu: updates go to Help", menu_of({}),
         menu_of({assembled_file, help_with_updates, developer})},
        {"a leading File is no application submenu", menu_of({file_menu, edit_menu, help_menu}),
         menu_of({assembled_file, edit_menu, help_with_updates, developer})},
        {"a leading submenu without About is none either", menu_of({sub("Tools", {}), help_menu}),
         menu_of({sub("Tools", {}), help_with_updates, assembled_file, developer})},
        {"a leading item that is no submenu takes nothing",
         menu_of({own("x", "Loose"), file_menu, help_menu}),
         menu_of({own("x", "Loose"), assembled_file, help_with_updates, developer})},
        {"File keeps its other items between the own ones and Close Window",
         menu_of({app_menu,
                  sub("File", {shell_item(CloseWindow, "Close Window"), separator(),
                               shell_item(Services, "Services")}),
                  help_menu}),
         menu_of({assembled_app,
                  [] {
                      // Starts from the five own items, then adds the separator and Services that
                      // survive from the defaults, then the own Close Window: eight entries in
                      // all.
                      auto items = file_own_items;
                      items.push_back(separator());
                      items.push_back(shell_item(Services, "Services"));
                      items.push_back(close_window);
                      return sub("File", items);
                  }(),
                  assembled_help, developer})},
        {"only the first submenu of a name is used",
         menu_of({app_menu, sub("Help", {shell_item(Hide, "Hide")}), sub("Help", {})}),
         menu_of({assembled_app,
                  sub("Help", {help_head[0], help_head[1], help_head[2], shell_item(Hide, "Hide"),
                               report_problem}),
                  sub("Help", {}), assembled_file, developer})},
    };
    for (const Case& c : cases) {
        auto bar = assemble_menu_bar(c.defaults);
        // A failed assembly ends the test, since the next line reads the value of `bar`.
        ASSERT_TRUE(bar.has_value()) << c.name << ": " << bar.error();
        // The two descriptions are only built when the bars differ; the streamed part of a passing
        // expectation is not evaluated.
        EXPECT_EQ(*bar, c.expected) << c.name << "\ngot:\n"
                                    << platform::describe(*bar) << "expected:\n"
                                    << platform::describe(c.expected);
    }
}

// The match is on the text and is case-sensitive, whatever the action is. Of eight items three go:
// "Close Window", "Close All" and "Hide Closed", the last although its action is Hide. The
// lower-case "close" and the item without text stay although their action is CloseWindow, and
// "Close Tab" stays because it is an own item.
TEST(RemoveCloseItems, DropsOnlyPredefinedItemsWhoseTextSaysClose) {
    Submenu submenu = std::get<Submenu>(
        sub("Window", {shell_item(CloseWindow, "Close Window"), shell_item(Minimize, "Minimize"),
                       shell_item(CloseWindow, "Close All"), shell_item(CloseWindow, "close"),
                       shell_item(CloseWindow, std::nullopt), own("close-tab", "Close Tab"),
                       separator(), shell_item(Hide, "Hide Closed")})
            .value);
    ASSERT_TRUE(remove_close_items(submenu).has_value());
    // Wrapped in a `MenuItem` so that it can be compared with what `sub` returns; this also checks
    // that the submenu's text and the order of the remaining items are unchanged.
    EXPECT_EQ(MenuItem{submenu},
              sub("Window", {shell_item(Minimize, "Minimize"), shell_item(CloseWindow, "close"),
                             shell_item(CloseWindow, std::nullopt), own("close-tab", "Close Tab"),
                             separator()}));
}

TEST(SubmenuNamed, MatchesTheTextByteForByte) {
    // Three near misses come before the real match: an own item with the right text that is no
    // submenu, a different case, and a trailing space.
    Menu menu = menu_of({own("File", "File"), sub("file", {}), sub("File ", {}), sub("File", {})});
    Submenu* found = submenu_named(menu, "File");
    ASSERT_NE(found, nullptr);
    // Comparing addresses shows that the result points into `menu` itself, so a change made
    // through it alters the bar and not a copy.
    EXPECT_EQ(found, &std::get<Submenu>(menu.items[3].value));
    EXPECT_EQ(submenu_named(menu, "Help"), nullptr);
}

// Records what the handler asks of window "main".
class RecordingWindow final : public platform::WindowHandle {
  public:
    std::expected<void, std::string> unminimize() override { return {}; }
    std::expected<void, std::string> show() override { return {}; }
    std::expected<void, std::string> set_focus() override { return {}; }
    std::expected<void, std::string> start_dragging() override { return {}; }
    void evaluate_script(const std::string& script) override { calls.push_back(script); }
    std::expected<void, std::string> request_close() override {
        calls.push_back("close request");
        return std::unexpected("refused");  // a refusal is ignored
    }
    // With `tools_readable` false the state query fails, whatever `tools_open` says.
    std::expected<bool, std::string> developer_tools_open() const override {
        if (!tools_readable) return std::unexpected("unknown");
        return tools_open;
    }
    std::expected<void, std::string> open_developer_tools() override {
        calls.push_back("open tools");
        return {};
    }
    std::expected<void, std::string> close_developer_tools() override {
        calls.push_back("close tools");
        return {};
    }
    // One list for scripts, close requests and developer tools calls, so a single comparison also
    // catches an unwanted call of another kind.
    std::vector<std::string> calls;
    bool tools_open = false;
    bool tools_readable = true;
};

using MenuApp = testing_support::FakeApp;

class RecordingOpener final : public platform::UrlOpener {
  public:
    // The URL is recorded before the failure is returned, so a refused attempt counts as well.
    std::expected<void, std::string> open(const std::string& url) override {
        opened.push_back(url);
        if (failure) return std::unexpected(*failure);
        return {};
    }
    std::vector<std::string> opened;
    std::optional<std::string> failure;
};

TEST(MenuHandler, EachItemAsksWhatItShould) {
    struct Case {
        std::string id;
        std::vector<std::string> calls;
        bool tools_open = false;
        bool tools_readable = true;
    };
    // Builds the expected script from an item id. The first case below spells the script out in
    // full, which keeps this helper from being the only statement of the format.
    const auto event = [](const char* id) {
        return "window.dispatchEvent(new Event(\"mzx:" + std::string(id) + "\"))";
    };
    // The toggle closes tools that are open and opens tools that are closed. When the state cannot
    // be read it opens them, even though `tools_open` is true in that case. The last five rows ask
    // nothing of the window: two own items that are no page events, then ids that differ by case,
    // by a trailing space, or are not own items.
    const std::vector<Case> cases = {
        {"new-tab", {"window.dispatchEvent(new Event(\"mzx:new-tab\"))"}},
        {"close-tab", {event("close-tab")}},
        {"reopen-tab", {event("reopen-tab")}},
        {"new-session", {event("new-session")}},
        {"import-session", {event("import-session")}},
        {"report-problem", {event("report-problem")}},
        {"keyboard-shortcuts", {event("keyboard-shortcuts")}},
        {"close-window", {"close request"}},
        {"toggle-devtools", {"open tools"}},
        {"toggle-devtools", {"close tools"}, true},
        {"toggle-devtools", {"open tools"}, true, false},
        {"check-updates", {}},
        {"documentation", {}},
        {"New-Tab", {}},
        {"new-tab ", {}},
        {"shell-copy", {}},
    };
    // Window, app and opener are new for each case, so no recorded call carries over to the next.
    for (const Case& c : cases) {
        RecordingWindow window;
        window.tools_open = c.tools_open;
        window.tools_readable = c.tools_readable;
        MenuApp app;
        app.main = &window;
        RecordingOpener opener;
        handle_menu_event(app, c.id, opener);
        EXPECT_EQ(window.calls, c.calls) << c.id;
        // Only the documentation item may reach the opener, and it does so exactly once.
        EXPECT_EQ(opener.opened.size(), c.id == "documentation" ? 1u : 0u) << c.id;
    }
}

TEST(MenuHandler, DoesNothingWithoutWindowMain) {
    MenuApp app;
    RecordingOpener opener;
    // Goes through the real item list, so an item added later is covered too.
    for (const MenuItemSpec& item : own_menu_items()) {
        handle_menu_event(app, item.id, opener);  // no window to ask, no failure
    }
    // The documentation item is part of the loop, so it too must do nothing without the window,
    // even though opening a URL needs none.
    EXPECT_TRUE(opener.opened.empty());
}

TEST(MenuHandler, DocumentationOpensTheConfiguredSiteAndLogsARefusal) {
    RecordingWindow window;
    MenuApp app;
    app.main = &window;
    RecordingOpener opener;
    // Each capture is ended before the next begins, because googletest allows one stderr capture
    // at a time. It also keeps the output of the accepted and the refused opening apart.
    testing::internal::CaptureStderr();
    handle_menu_event(app, "documentation", opener);
    const std::string quiet = testing::internal::GetCapturedStderr();
    opener.failure = "no handler for https";
    testing::internal::CaptureStderr();
    handle_menu_event(app, "documentation", opener);
    const std::string refused = testing::internal::GetCapturedStderr();

    // Both attempts are recorded; the assertion has to stop the test before `opened[0]` is read
    // from a list that might be empty.
    ASSERT_EQ(opener.opened.size(), 2u);
    // The opened address is the configured one with a slash appended.
    EXPECT_EQ(opener.opened[0], std::string(config::deployment().documentation_url) + "/");
    EXPECT_EQ(quiet, "");
    // The three checks look for the message, the log target and the level separately, so the rest
    // of the line's layout is left open.
    EXPECT_NE(refused.find("could not open the documentation: "), std::string::npos) << refused;
    EXPECT_NE(refused.find("mirtolex_console::app_setup"), std::string::npos) << refused;
    EXPECT_NE(refused.find("WARN"), std::string::npos) << refused;
}

}  // namespace
}  // namespace mirtolex_console::app_setup
