#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/system_notifications.h"

namespace mirtolex_console::platform::linux_gtk {

// Only the app's own page may notify; the grant is kept in the defaults file so it holds across
// launches. Connect before the first page loads: each new web process reads the grant.
void keep_notification_permission(WebKitWebContext* context, const std::string& application_id);

// Window "main"'s notifications go to `notifications`; a click tells the page and calls
// `present` with the click's activation token. Both must outlive the web view.
void show_page_notifications(WebKitWebView* view, const std::string& application_id,
                             SystemNotifications& notifications,
                             std::function<void(const std::string& activation_token)> present);

}  // namespace mirtolex_console::platform::linux_gtk
