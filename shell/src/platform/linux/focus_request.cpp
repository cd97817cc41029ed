#include "platform/linux/focus_request.h"

#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace mirtolex_console::platform::linux_gtk {
namespace {

// The X server ignores a focus request dated before the last change of focus, and the time GTK
// dates it with by itself is that of the app's own last input, older than any window the user
// has focused since. The request answers what the user did just now, so it carries the time now.
guint32 request_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
#endif
    (void)window;
    return GDK_CURRENT_TIME;
}

}  // namespace

void present_for_user(GtkWindow* window, std::string_view activation_token) {
    // With the token a window manager, or a Wayland compositor, knows the request is the user's.
    if (!activation_token.empty()) {
        gtk_window_set_startup_id(window, std::string(activation_token).c_str());
    }
    gtk_window_present_with_time(window, request_time(window));
}

}  // namespace mirtolex_console::platform::linux_gtk
