#pragma once

#include <optional>
#include <string>

#include "platform/app_handle.h"

namespace mirtolex_console::app_setup::testing_support {

// The application as the setup hook and the menu handler see it: window "main" when given,
// and a menu bar that records what is installed (or refuses with `menu_failure`).
class FakeApp final : public platform::AppHandle {
  public:
    ~FakeApp() override { managed.clear(); }
    platform::WindowHandle* window(std::string_view label) override {
        return label == "main" ? main : nullptr;
    }
    invoke::ManagedState& state() override { return managed; }
    void set_badge_count(std::optional<std::int64_t>) override {}
    std::optional<std::vector<std::string>> current_deep_links() const override { return {}; }
    void emit(std::string_view, const nlohmann::json&) override {}
    std::expected<platform::Menu, std::string> default_menu() override { return platform::Menu{}; }
    std::expected<void, std::string> set_application_menu(const platform::Menu& menu,
                                                          platform::MenuHandler) override {
        if (menu_failure) return std::unexpected(*menu_failure);
        installed = menu;
        return {};
    }

    platform::WindowHandle* main = nullptr;
    invoke::ManagedState managed;
    std::optional<platform::Menu> installed;
    std::optional<std::string> menu_failure;
};

}  // namespace mirtolex_console::app_setup::testing_support
