#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mirtolex_console::platform {

// The saved properties of one window: size, position, maximised, visible, decorations and
// full-screen state, so it reopens as the user left it.
struct WindowState {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

void to_json(nlohmann::json& out, const WindowState& state);
void from_json(const nlohmann::json& in, WindowState& state);

// The states of all windows by label, kept in one JSON file.
class WindowStateFile {
  public:
    explicit WindowStateFile(std::filesystem::path file) : file_(std::move(file)) {}

    // "$XDG_CONFIG_HOME/<bundle identifier>/window-state.json" (else under "$HOME/.config").
    static std::optional<std::filesystem::path> standard_path(std::string_view bundle_identifier);

    // Nothing for a window never saved, or a file that cannot be read.
    std::optional<WindowState> load(const std::string& label) const;
    bool save(const std::string& label, const WindowState& state) const;

  private:
    std::map<std::string, WindowState> read_all() const;
    std::filesystem::path file_;
};

}  // namespace mirtolex_console::platform
