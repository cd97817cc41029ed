#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoke/invoke.h"
#include "platform/menu.h"

namespace mirtolex_console::platform {

// One window of the shell, as the rest of the program may ask things of it. Requests run on
// the main thread.
class WindowHandle {
  public:
    virtual ~WindowHandle() = default;

    virtual std::expected<void, std::string> unminimize() = 0;
    virtual std::expected<void, std::string> show() = 0;
    virtual std::expected<void, std::string> set_focus() = 0;
    virtual std::expected<void, std::string> start_dragging() = 0;
    // One line of script in the window's page; callers JSON-encode any outside text in it.
    virtual void evaluate_script(const std::string& script) = 0;

    // Asks the window to close as its close button would; it is not destroyed by force.
    virtual std::expected<void, std::string> request_close() {
        return std::unexpected("this window cannot be closed on request");
    }
    // Whether the page's developer tools are showing; an error when that cannot be told.
    virtual std::expected<bool, std::string> developer_tools_open() const {
        return std::unexpected("this window has no developer tools");
    }
    virtual std::expected<void, std::string> open_developer_tools() {
        return std::unexpected("this window has no developer tools");
    }
    virtual std::expected<void, std::string> close_developer_tools() {
        return std::unexpected("this window has no developer tools");
    }
};

class AppHandle;

// Told the id of every chosen item of the program's own, on the main thread.
using MenuHandler = std::function<void(AppHandle&, std::string_view item_id)>;

// The running application: its windows, managed state and the shell services commands use.
class AppHandle {
  public:
    virtual ~AppHandle() = default;

    // nullptr while the window does not exist.
    virtual WindowHandle* window(std::string_view label) = 0;
    virtual invoke::ManagedState& state() = 0;

    // The dock badge; nothing clears it.
    virtual void set_badge_count(std::optional<std::int64_t> count) = 0;
    // The deep links of the latest launch or activation, nothing before the first.
    virtual std::optional<std::vector<std::string>> current_deep_links() const = 0;
    // Delivers a shell event ("deep-link://new-url", …) to the page's listeners.
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;

    // Runs `work` on the main thread, later when called from another one; here, with no event
    // loop, at once.
    virtual void run_on_main_thread(std::function<void()> work) { work(); }
    // Gives up the single-instance name and replaces the process with `executable`; returns only
    // when that failed, with why.
    virtual std::string restart(const std::string& executable,
                                const std::vector<std::string>& arguments) {
        (void)executable;
        (void)arguments;
        return "this shell cannot restart";
    }
    // The shell's default menu bar with its predefined items.
    virtual std::expected<Menu, std::string> default_menu() {
        return std::unexpected("this shell has no menu bar");
    }
    // Replaces the application menu; `handler` hears the program's own items from then on.
    virtual std::expected<void, std::string> set_application_menu(const Menu& menu,
                                                                  MenuHandler handler) {
        (void)menu;
        (void)handler;
        return std::unexpected("this shell has no menu bar");
    }
};

// Brings window `label` back as a second launch does: out of the dock, shown and focused.
inline void focus_window(AppHandle& app, std::string_view label) {
    WindowHandle* window = app.window(label);
    if (window == nullptr) return;
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

}  // namespace mirtolex_console::platform
