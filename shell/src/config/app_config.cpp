/*
 * Assembles the start-up configuration from two sets of build-time values, the deployment settings
 * and the build flavour, plus constants for the main window. The views in those settings are
 * copied into strings, so the result owns its text. Required values are checked first, and a
 * failure is returned as an error string instead of a partly filled configuration.
 */
#include "config/app_config.h"

#include "config/capability.h"
#include "config/content_security_policy.h"
#include "config/deployment.h"
#include "config/flavour.h"

namespace mirtolex_console::config {

namespace {

// The title is the one value that varies; build_app_config passes the product name. The app
// configuration tests repeat these values, so a change here needs the same change there.
MainWindowConfig main_window(std::string_view title) {
    return MainWindowConfig{
        .label = "main",
        .page = "index.html",
        .title = std::string(title),
        .width = 1280,
        .height = 832,
        .min_width = 640,
        .min_height = 480,
        .centered = true,
        .resizable = true,
        .maximizable = true,
        .minimizable = true,
        .closable = true,
        .fullscreen = false,
        .maximized = false,
        .focused = true,
        .visible = true,
        .decorations = true,
        .transparent = true,
        .dark_theme = true,
        .overlay_title_bar = true,
        .title_hidden = true,
        .traffic_light_x = 23,
        .traffic_light_y = 30,
        .accept_first_mouse = true,
        .shadow = true,
        .sidebar_vibrancy = true,
        .shell_drag_drop = false,
        .zoom_hotkeys = false,
    };
}

}  // namespace

std::expected<AppConfig, std::string> build_app_config() {
    const auto& values = deployment();
    const auto& build = flavour();
    // One empty value among these four stops the build of the configuration. The other settings
    // are copied unchecked, and an empty updater key is a valid state with its own meaning in
    // flavour.h.
    if (build.bundle_identifier.empty() || build.deep_link_scheme.empty() ||
        values.api_domain.empty() || values.sandbox_domain.empty()) {
        return std::unexpected("the deployment settings lack the bundle identifier or a domain");
    }
    AppConfig config{
        .product_name = std::string(values.product_name),
        .version = std::string(values.version),
        .bundle_identifier = std::string(build.bundle_identifier),
        .package_name = "mirtolex-console",
        .authors = "Mirtolex",
        .description = "Mirtolex native cloud console",
        .main_window = main_window(values.product_name),
        .content_security_policy = build_content_security_policy(values),
        .deep_link_schemes = {std::string(build.deep_link_scheme)},
        .updater_endpoint = std::string(values.updater_endpoint),
        .updater_public_key = std::string(build.updater_public_key),
        .capability = {},
    };
    // The list is a temporary that lives until the loop ends, so its strings can be moved out. The
    // set would silently drop a repeated command.
    for (auto& command : capability_commands()) config.capability.insert(std::move(command));
    return config;
}

}  // namespace mirtolex_console::config
