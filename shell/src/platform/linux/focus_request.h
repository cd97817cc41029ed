#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace mirtolex_console::platform::linux_gtk {

// Raises `window` and gives it the keyboard focus for something the user just did elsewhere (a
// second launch, a notification's click). `activation_token` is the desktop's token for that
// action when it handed one over (a startup-notification id, or an activation token on Wayland).
void present_for_user(GtkWindow* window, std::string_view activation_token = {});

}  // namespace mirtolex_console::platform::linux_gtk
