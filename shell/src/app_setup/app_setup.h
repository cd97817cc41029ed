#pragma once

#include <expected>
#include <string>
#include <vector>

#include "platform/app_handle.h"
#include "platform/keychain.h"

namespace mirtolex_console::app_setup {

// The setup hook, run once the event loop is ready and window "main" exists. Its error ends
// start-up. The page's secrets live in `keychain`, which outlives the application.
std::expected<void, std::string> configure_app(platform::AppHandle& app,
                                               platform::Keychain& keychain);

// Unminimises, shows and focuses window "main"; a request that fails does not stop the next.
void focus_main_window(platform::AppHandle& app);

// A second launch reached this instance: its arguments and folder are not used (deep links
// arrive through the deep-link plug-in).
void on_second_launch(platform::AppHandle& app, const std::vector<std::string>& arguments,
                      const std::string& working_folder);

}  // namespace mirtolex_console::app_setup
