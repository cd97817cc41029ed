/*
 * Runs the start-up steps of the application in a fixed order and stops at the first that reports
 * an error. It also brings the main window forward, which is all that a second launch does.
 */
#include "app_setup/app_setup.h"

#include "app_setup/menus.h"
#include "auth/auth_state.h"
#include "commands/secrets/secret_commands.h"
#include "config/app_paths.h"
#include "config/flavour.h"
#include "diagnostics/panic_hook.h"
#include "updater/updater.h"

namespace mirtolex_console::app_setup {

std::expected<void, std::string> configure_app(platform::AppHandle& app,
                                               platform::Keychain& keychain) {
    app.state().manage<auth::AuthState>();
    commands::manage_secret_storage(app.state(), keychain);
    // The panic hook, the menu bar and the updater follow the log folder, in that order.
    auto log_folder = config::application_log_folder(config::flavour().bundle_identifier);
    // Without a log folder neither the panic hook, the menus nor the updater is set up, though the
    // state registered above stays.
    if (!log_folder) return std::unexpected(log_folder.error());
    diagnostics::install_panic_hook(*log_folder);
    if (auto menus = install_menus(app); !menus) return std::unexpected(menus.error());
    // Reached only after the menus are installed, so a failed start-up never starts the updater.
    updater::start(app);
    return {};
}

void focus_main_window(platform::AppHandle& app) { platform::focus_window(app, "main"); }

void on_second_launch(platform::AppHandle& app, const std::vector<std::string>&,
                      const std::string&) {
    focus_main_window(app);
}

}  // namespace mirtolex_console::app_setup
