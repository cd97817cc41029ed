/*
 * Tests the second-launch focus path and the setup hook against a fake application whose window,
 * menu bar and managed state are plain members. The window tests compare a log of requests in
 * order. The hook tests run `configure_app` under a changed HOME, then look at what it returned,
 * registered in `app.managed` and installed as the menu bar. Environment variables belong to the
 * whole process, so each hook test puts back what it changed before it checks the result.
 */
#include "app_setup/app_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app_setup/menus.h"
#include "app_setup/tests/fake_app.h"
#include "auth/auth_state.h"
#include "secure_storage/secret_storage.h"
#include "updater/updater.h"

namespace mirtolex_console::app_setup {
namespace {

// Records the window requests in order; each may be told to fail.
class RecordingWindow : public platform::WindowHandle {
  public:
    explicit RecordingWindow(std::vector<std::string>& log) : log_(log) {}
    std::expected<void, std::string> unminimize() override { return record("unminimize"); }
    std::expected<void, std::string> show() override { return record("show"); }
    std::expected<void, std::string> set_focus() override { return record("focus"); }
    std::expected<void, std::string> start_dragging() override { return record("drag"); }
    void evaluate_script(const std::string&) override {}
    std::set<std::string> failing;

  private:
    // The request is logged before a failure is decided, so a refused request still appears and
    // the order can be compared in full.
    std::expected<void, std::string> record(const std::string& request) {
        log_.push_back(request);
        if (failing.contains(request)) return std::unexpected("refused");
        return {};
    }
    std::vector<std::string>& log_;
};

using testing_support::FakeApp;

TEST(FocusMainWindow, MakesEveryRequestInOrderWhateverFails) {
    struct Case {
        std::set<std::string> failing;
    };
    // No failure, one at the start, one in the middle, then all three: the expected log stays the
    // same, so no error may cut the sequence short.
    const Case cases[] = {{{}}, {{"unminimize"}}, {{"show"}}, {{"unminimize", "show", "focus"}}};
    for (const Case& c : cases) {
        std::vector<std::string> log;
        RecordingWindow window(log);
        window.failing = c.failing;
        FakeApp app;
        app.main = &window;
        on_second_launch(app, {"--ignored", "mirtolex-console://ignored"}, "/ignored");
        EXPECT_EQ(log, (std::vector<std::string>{"unminimize", "show", "focus"}));
    }
}

TEST(FocusMainWindow, DoesNothingWithoutTheWindow) {
    FakeApp app;
    focus_main_window(app);  // a missing window is no error and no crash
}

// Setup registers the secrets over the keychain it is given; it never opens an item.
class UnusedKeychain final : public platform::Keychain {
  public:
    std::expected<std::unique_ptr<platform::KeychainItem>, std::string> open(
        std::string_view, std::string_view) override {
        ADD_FAILURE() << "setup opened a keychain item";
        return std::unexpected("unused");
    }
};

TEST(ConfigureApp, FailsWithoutAHomeFolder) {
    const char* home = std::getenv("HOME");
    const char* state = std::getenv("XDG_STATE_HOME");
    // Copies are needed because a pointer from getenv may stop being valid once setenv or unsetenv
    // changes the environment.
    std::string saved_home = home ? home : "", saved_state = state ? state : "";
    ::unsetenv("HOME");
    ::unsetenv("XDG_STATE_HOME");
    // Going out of scope waits for the production build's background check to stop.
    FakeApp app;
    UnusedKeychain keychain;
    auto without_home = configure_app(app, keychain);
    ::setenv("HOME", "/tmp", 1);
    // The same app goes through the hook a second time, so the failed first run must leave nothing
    // behind that blocks a later success.
    auto with_home = configure_app(app, keychain);
    // A variable that was unset is unset again; storing "" instead would make getenv report it as
    // present.
    home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
    if (state) ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
    EXPECT_FALSE(without_home.has_value());
    EXPECT_TRUE(with_home.has_value()) << with_home.error();
    EXPECT_NE(app.managed.find<auth::AuthState>(), nullptr) << "registered before the log folder";
    EXPECT_NE(app.managed.find<secure_storage::SecretStorage>(), nullptr);
    EXPECT_NE(app.managed.find<updater::StagedUpdate>(), nullptr);
    EXPECT_NE(app.managed.find<updater::CheckLock>(), nullptr);
    ASSERT_TRUE(app.installed.has_value()) << "the menu bar is installed once the folder is known";
    EXPECT_NE(submenu_named(*app.installed, "Developer"), nullptr);
}

TEST(ConfigureApp, AMenuErrorFailsTheHook) {
    // The log folder comes before the menu: give the hook a home folder of its own.
    const char* home = std::getenv("HOME");
    const std::string saved_home = home ? home : "";
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char folder[] = "/tmp/mzx-menu-error-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ::setenv("HOME", folder, 1);
    FakeApp app;
    app.menu_failure = "the bar could not be set";
    UnusedKeychain keychain;
    auto ready = configure_app(app, keychain);
    home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
    std::filesystem::remove_all(folder);
    // Must stop the test here: reading `error()` of an expected that holds a value is undefined.
    ASSERT_FALSE(ready.has_value());
    EXPECT_EQ(ready.error(), "the bar could not be set");
}

}  // namespace
}  // namespace mirtolex_console::app_setup
