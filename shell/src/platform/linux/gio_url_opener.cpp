/*
 * Hands the URL unchanged to GIO's default-handler launch and reports a failure as text, copied
 * from the GError before that is freed.
 */
#include "platform/linux/gio_url_opener.h"

#include <gio/gio.h>

namespace mirtolex_console::platform {

std::expected<void, std::string> GioUrlOpener::open(const std::string& url) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    std::string message = error ? error->message : "no application could open it";
    g_clear_error(&error);
    return std::unexpected(message);
}

UrlOpener& system_url_opener() {
    static GioUrlOpener opener;
    return opener;
}

}  // namespace mirtolex_console::platform
