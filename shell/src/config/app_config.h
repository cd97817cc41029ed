#pragma once

#include <expected>
#include <set>
#include <string>
#include <vector>

namespace mirtolex_console::config {

// Window "main", as the configuration gives it; settings that only macOS can show are carried
// so a macOS backend can apply them.
struct MainWindowConfig {
    std::string label;
    std::string page;  // "index.html" of the asset table
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool centered = false;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = false;
    bool closable = false;
    bool fullscreen = false;
    bool maximized = false;
    bool focused = false;
    bool visible = false;
    bool decorations = false;
    bool transparent = false;
    bool dark_theme = false;
    bool overlay_title_bar = false;
    bool title_hidden = false;
    int traffic_light_x = 0;
    int traffic_light_y = 0;
    bool accept_first_mouse = false;
    bool shadow = false;
    bool sidebar_vibrancy = false;
    bool shell_drag_drop = false;
    bool zoom_hotkeys = false;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string bundle_identifier;
    std::string package_name;
    std::string authors;
    std::string description;
    MainWindowConfig main_window;
    // The policy without the script hashes; see csp_for_html in asset_table.h.
    std::string content_security_policy;
    std::vector<std::string> deep_link_schemes;
    std::string updater_endpoint;
    std::string updater_public_key;
    // Plug-in commands the page in window "main" may call, as "plugin:<group>|<command>".
    std::set<std::string, std::less<>> capability;
};

// Builds the configuration; run on a thread with an 8 MiB stack at start-up.
std::expected<AppConfig, std::string> build_app_config();

}  // namespace mirtolex_console::config
