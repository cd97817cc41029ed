/*
 * Lets the app's own page show desktop notifications and remembers that it may.
 * on_permission_request answers the page and writes the grant to the defaults file, and
 * on_initialize_permissions reads it back when WebKit asks for the initial permissions.
 * on_show_notification hands each notification to SystemNotifications and links the two sides: a
 * click travels to the page, and a close by the page takes the system notification down.
 */
#include "platform/linux/page_notifications.h"

#include <memory>

#include "logger/logger.h"
#include "platform/app_origin.h"
#include "platform/file_user_defaults.h"

namespace mirtolex_console::platform::linux_gtk {
namespace {

constexpr std::string_view log_target = "mirtolex_console::platform";
constexpr std::string_view grant_key = "notifications_allowed";

// Returns null when there is no standard path or the file cannot be opened, so callers have to
// check.
std::unique_ptr<FileUserDefaults> open_defaults(const std::string& application_id) {
    auto path = FileUserDefaults::standard_path(application_id);
    return path ? FileUserDefaults::open(*path) : nullptr;
}

// One instance serves both handlers that show_page_notifications connects. `notifications` is
// borrowed, and `present` may be empty.
struct Context {
    std::string application_id;
    SystemNotifications* notifications = nullptr;
    std::function<void(const std::string&)> present;
};

void on_initialize_permissions(WebKitWebContext* context, gpointer data) {
    const auto* application_id = static_cast<const std::string*>(data);
    auto defaults = open_defaults(*application_id);
    // Anything but a stored true leaves WebKit's permissions as they are, so the page has to ask.
    if (!defaults || defaults->get_bool(grant_key) != true) return;
    const std::string origin_uri = std::string(app_origin) + "/";
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(origin_uri.c_str());
    GList* allowed = g_list_append(nullptr, origin);
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    // g_list_free releases only the list nodes, so the origin needs its own unref.
    g_list_free(allowed);
    webkit_security_origin_unref(origin);
}

// Other permissions are left to WebKit, which denies them.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || !is_app_origin(uri)) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    // Allowed before the grant is saved: if saving fails, the permission still holds for now and
    // only a warning is logged, but the next launch will not find it.
    webkit_permission_request_allow(request);
    const auto* context = static_cast<const Context*>(data);
    auto defaults = open_defaults(context->application_id);
    if (!defaults) {
        logger::warn(log_target, "The notification permission could not be recorded.");
    } else if (auto stored = defaults->set_bool(grant_key, true); !stored) {
        logger::warn(log_target, stored.error());
    }
    return TRUE;
}

using NotificationRef = std::shared_ptr<WebKitNotification>;

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
    const auto* context = static_cast<const Context*>(data);
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    const char* tag = webkit_notification_get_tag(notification);
    // The click callback holds its own reference, because a click can arrive after this handler
    // has returned and WebKit has dropped the notification.
    NotificationRef page_side(WEBKIT_NOTIFICATION(g_object_ref(notification)), g_object_unref);
    const SystemNotifications::Handle handle = context->notifications->show(
        {title ? title : "", body ? body : "", tag ? tag : ""},
        [page_side, present = context->present](const std::string& activation_token) {
            // The page hears of the click before the window is presented.
            webkit_notification_clicked(page_side.get());
            if (present) present(activation_token);
        });
    // The page closing it (or WebKit on its behalf) takes it off the screen.
    struct Closing {
        SystemNotifications* notifications;
        SystemNotifications::Handle handle;
    };
    // Connected after show(), since the closure needs the handle that show() returns. Closing is
    // freed together with the signal connection, whether or not "closed" was ever emitted.
    g_signal_connect_data(
        notification, "closed", G_CALLBACK(+[](WebKitNotification*, gpointer closing) {
            auto* what = static_cast<Closing*>(closing);
            what->notifications->close(what->handle);
        }),
        new Closing{context->notifications, handle},
        [](gpointer closing, GClosure*) { delete static_cast<Closing*>(closing); },
        G_CONNECT_DEFAULT);
    // TRUE tells WebKit that the notification is handled, so it shows none of its own.
    return TRUE;
}

}  // namespace

void keep_notification_permission(WebKitWebContext* context, const std::string& application_id) {
    // The signal can fire long after the caller's string is gone, so the handler gets a heap copy
    // that is freed with the connection.
    g_signal_connect_data(context, "initialize-notification-permissions",
                          G_CALLBACK(on_initialize_permissions), new std::string(application_id),
                          [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
                          G_CONNECT_DEFAULT);
}

void show_page_notifications(WebKitWebView* view, const std::string& application_id,
                             SystemNotifications& notifications,
                             std::function<void(const std::string&)> present) {
    // Both connections hold this same pointer, and only the second gets the function that frees
    // it; giving it to both would free it twice. The two therefore have to be disconnected
    // together, as happens when the view is destroyed.
    auto* context = new Context{application_id, &notifications, std::move(present)};
    auto free_context = [](gpointer data, GClosure*) { delete static_cast<Context*>(data); };
    g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request), context,
                          nullptr, G_CONNECT_DEFAULT);
    g_signal_connect_data(view, "show-notification", G_CALLBACK(on_show_notification), context,
                          free_context, G_CONNECT_DEFAULT);
}

}  // namespace mirtolex_console::platform::linux_gtk
