#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_handle.h"
#include "platform/menu.h"

namespace mirtolex_console::bridge_host {

// Window "main" without a window: the script lines the shell would run in its page go to the
// sink, and what needs a real window says so.
class HeadlessWindow final : public platform::WindowHandle {
  public:
    using ScriptSink = std::function<void(const std::string& script)>;

    void set_sink(ScriptSink sink) { sink_ = std::move(sink); }

    std::expected<void, std::string> unminimize() override { return {}; }
    std::expected<void, std::string> show() override { return {}; }
    std::expected<void, std::string> set_focus() override { return {}; }
    std::expected<void, std::string> start_dragging() override {
        return std::unexpected("the bridge host has no window to drag");
    }
    void evaluate_script(const std::string& script) override {
        if (sink_) sink_(script);
    }

  private:
    ScriptSink sink_;
};

// The running application as the shell is one, without GTK: a single-instance GApplication
// under the bundle identifier (a second launch hands its deep links over the session bus), the
// managed states, the menu the setup hook installs and the events the shell would emit.
class HeadlessApp final : public platform::AppHandle {
  public:
    struct Settings {
        std::string application_id;
        std::string product_name;
        std::vector<std::string> deep_link_schemes;
    };
    // Runs once, in the first instance, when it is launched; its error ends the process.
    using Start = std::function<std::expected<void, std::string>(HeadlessApp&)>;
    using SecondLaunch = std::function<void(HeadlessApp&)>;

    HeadlessApp(Settings settings, Start start, SecondLaunch second_launch);
    ~HeadlessApp() override;
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    // The exit status of the event loop; ends on SIGTERM or SIGINT.
    int run(int argc, char** argv);

    HeadlessWindow& main_window() { return window_; }
    // Chooses an item of the installed menu as a click on it would.
    std::expected<void, std::string> choose_menu_item(std::string_view id);

    platform::WindowHandle* window(std::string_view label) override;
    invoke::ManagedState& state() override { return state_; }
    void set_badge_count(std::optional<std::int64_t> count) override;
    std::optional<std::vector<std::string>> current_deep_links() const override {
        return deep_links_;
    }
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void run_on_main_thread(std::function<void()> work) override;
    std::expected<platform::Menu, std::string> default_menu() override;
    std::expected<void, std::string> set_application_menu(const platform::Menu& menu,
                                                          platform::MenuHandler handler) override;

  private:
    static void on_activate(GApplication*, gpointer self);
    static void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer self);
    void start_or_refocus();

    Settings settings_;
    Start start_;
    SecondLaunch second_launch_;
    GApplication* application_ = nullptr;
    bool started_ = false;
    HeadlessWindow window_;
    invoke::ManagedState state_;
    std::optional<std::vector<std::string>> deep_links_;
    std::optional<platform::Menu> menu_;
    platform::MenuHandler menu_handler_;
};

}  // namespace mirtolex_console::bridge_host
