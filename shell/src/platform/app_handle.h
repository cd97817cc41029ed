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
};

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
};

}  // namespace mirtolex_console::platform
