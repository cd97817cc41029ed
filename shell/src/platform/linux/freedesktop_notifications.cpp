/*
 * Tracks each notification from the Notify call to its end, matching the caller's handle, known at
 * once, with the server's id, known only when the reply arrives. show() records an entry and sends
 * the call, on_notify_reply() fills in the id, and the signal handlers use that id to find the
 * entry again. Replies and timers hold the shared state weakly, so one that fires after the object
 * is gone does nothing. Nothing here locks, so calls and GLib callbacks must run on the same
 * thread.
 */
#include "platform/linux/freedesktop_notifications.h"

#include <utility>

namespace mirtolex_console::platform::linux_gtk {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 10'000;
// WebKit closes the shown notification of a tag just before it shows the next one.
constexpr guint kTagCloseDelayMs = 50;

using State = FreedesktopNotifications::State;
using Handle = SystemNotifications::Handle;

// Sent without waiting for a reply, so a failure goes unreported.
void close_on_server(GDBusConnection* connection, guint32 id) {
    g_dbus_connection_call(connection, kName, kPath, kName, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, nullptr, nullptr, nullptr);
}

// Forgets a notification the server no longer shows under its tag.
void forget(State& state, Handle handle) {
    const auto entry = state.entries.find(handle);
    if (entry == state.entries.end()) return;
    if (entry->second.close_timer != 0) g_source_remove(entry->second.close_timer);
    // The tag maps are cleared only where they still point at this entry; a newer notification
    // with the same tag keeps its place.
    if (auto shown = state.tag_ids.find(entry->second.tag);
        shown != state.tag_ids.end() && shown->second == entry->second.server_id) {
        state.tag_ids.erase(shown);
    }
    if (auto latest = state.tag_latest.find(entry->second.tag);
        latest != state.tag_latest.end() && latest->second == handle) {
        state.tag_latest.erase(latest);
    }
    state.entries.erase(entry);
}

// Id 0 is never matched, since every entry still waiting for its reply has it. The result 0 means
// none, as handles start at 1.
Handle shown_as(const State& state, guint32 server_id) {
    for (const auto& [handle, entry] : state.entries) {
        if (entry.server_id == server_id && server_id != 0) return handle;
    }
    return 0;
}

struct PendingNotify {
    std::weak_ptr<State> state;
    Handle handle;
};

gboolean on_close_due(gpointer data) {
    const auto* pending = static_cast<const PendingNotify*>(data);
    auto state = pending->state.lock();
    if (!state) return G_SOURCE_REMOVE;
    auto entry = state->entries.find(pending->handle);
    if (entry == state->entries.end()) return G_SOURCE_REMOVE;
    // Cleared first so that forget() does not remove the source now running; returning
    // G_SOURCE_REMOVE ends it.
    entry->second.close_timer = 0;
    close_on_server(state->connection, entry->second.server_id);
    forget(*state, pending->handle);
    return G_SOURCE_REMOVE;
}

void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back what show() allocated for this call, so it is freed on every return below.
    std::unique_ptr<PendingNotify> pending(static_cast<PendingNotify*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    auto state = pending->state.lock();
    if (reply == nullptr) {
        // No notification service: the notification is dropped.
        g_clear_error(&error);
        if (state) forget(*state, pending->handle);
        return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    if (!state) return;
    auto entry = state->entries.find(pending->handle);
    if (entry == state->entries.end()) return;
    const std::string tag = entry->second.tag;
    // Two shows of one tag before any reply both ask for a new notification. With handles 1 and 2,
    // the reply for 1 finds 2 as the latest, so its notification is closed and only that of 2
    // stays.
    const bool superseded = !tag.empty() && state->tag_latest.contains(tag) &&
                            state->tag_latest[tag] != pending->handle;
    // A close() made before the reply had no id to send, so it is carried out now.
    if (entry->second.closed || superseded) {
        close_on_server(state->connection, id);
        forget(*state, pending->handle);
        return;
    }
    // A server may answer a replacement with a new id: the old one is gone either way.
    if (Handle other = shown_as(*state, id); other != 0) forget(*state, other);
    // This entry survives the line above: its id is still 0, so shown_as() cannot have returned
    // it.
    entry = state->entries.find(pending->handle);
    entry->second.server_id = id;
    // The next show() of this tag sends this id as the one to replace.
    if (!tag.empty()) state->tag_ids[tag] = id;
}

void on_action_invoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    auto* state = static_cast<State*>(data);
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    // An id that no entry holds is ignored.
    const Handle handle = shown_as(*state, id);
    if (handle == 0) return;
    // A token goes with the one action that follows it.
    const std::string token = std::exchange(state->entries[handle].activation_token, {});
    if (g_strcmp0(action, "default") != 0) return;
    // A copy: the click may close the notification, which erases the entry.
    auto on_click = state->entries[handle].on_click;
    if (on_click) on_click(token);
}

void on_activation_token(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
    auto* state = static_cast<State*>(data);
    guint32 id = 0;
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    // The string belongs to the signal's parameters, so the entry keeps its own copy until the
    // action arrives.
    if (Handle handle = shown_as(*state, id); handle != 0)
        state->entries[handle].activation_token = token;
}

void on_notification_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer data) {
    auto* state = static_cast<State*>(data);
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    if (Handle handle = shown_as(*state, id); handle != 0) forget(*state, handle);
}

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(GDBusConnection* connection,
                                                   std::string app_name, std::string desktop_entry)
    : state_(std::make_shared<State>()),
      app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)) {
    state_->connection = connection;
    // Without a connection show() returns 0 and records nothing, which leaves close() and the
    // destructor nothing to do.
    if (connection == nullptr) return;
    g_object_ref(connection);
    // The three handlers get a plain pointer to the state, which stays valid because the
    // destructor unsubscribes them before the state is released.
    action_subscription_ = g_dbus_connection_signal_subscribe(
        connection, kName, kName, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_action_invoked, state_.get(), nullptr);
    token_subscription_ = g_dbus_connection_signal_subscribe(
        connection, kName, kName, "ActivationToken", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_activation_token, state_.get(), nullptr);
    closed_subscription_ = g_dbus_connection_signal_subscribe(
        connection, kName, kName, "NotificationClosed", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_notification_closed, state_.get(), nullptr);
}

FreedesktopNotifications::~FreedesktopNotifications() {
    if (state_->connection == nullptr) return;
    g_dbus_connection_signal_unsubscribe(state_->connection, action_subscription_);
    g_dbus_connection_signal_unsubscribe(state_->connection, token_subscription_);
    g_dbus_connection_signal_unsubscribe(state_->connection, closed_subscription_);
    g_object_unref(state_->connection);
}

// Returns before the server has answered. For a tag already on screen, say with id 7, the call
// carries 7 so the server replaces it in place; otherwise it carries 0, which asks for a new one.
SystemNotifications::Handle FreedesktopNotifications::show(const SystemNotification& notification,
                                                           ClickHandler on_click) {
    State& state = *state_;
    if (state.connection == nullptr) return 0;
    const Handle handle = state.next++;
    guint32 replaces = 0;
    if (!notification.tag.empty()) {
        if (auto shown = state.tag_ids.find(notification.tag); shown != state.tag_ids.end()) {
            replaces = shown->second;
            // The one on screen gives way to this one; a close it still waits for is dropped.
            forget(state, shown_as(state, replaces));
        }
        state.tag_latest[notification.tag] = handle;
    }
    state.entries[handle] = Entry{notification.tag, std::move(on_click)};

    // Servers may read the body as markup; the page's text must stay text.
    gchar* body = g_markup_escape_text(notification.body.c_str(), -1);
    // Actions come in pairs of key and label; on_action_invoked() looks for this key.
    const char* actions[] = {"default", "Open", nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(desktop_entry_.c_str()));
    // The last argument, -1, leaves the time on screen to the server.
    GVariant* arguments = g_variant_new("(susss^asa{sv}i)", app_name_.c_str(), replaces, "",
                                        notification.title.c_str(), body, actions, &hints, -1);
    g_free(body);
    // The call consumes the floating arguments, and on_notify_reply() frees the PendingNotify.
    g_dbus_connection_call(state.connection, kName, kPath, kName, "Notify", arguments,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           on_notify_reply, new PendingNotify{state_, handle});
    return handle;
}

// Closes in one of three ways: left to the reply when there is no id yet, at once without a tag,
// or after kTagCloseDelayMs with one. An unknown or already forgotten handle does nothing.
void FreedesktopNotifications::close(Handle handle) {
    State& state = *state_;
    auto entry = state.entries.find(handle);
    if (entry == state.entries.end()) return;
    if (entry->second.server_id == 0) {
        entry->second.closed = true;
        // Drops the handler now, along with whatever it captured, as this notification will not
        // report a click.
        entry->second.on_click = nullptr;
        return;
    }
    if (entry->second.tag.empty()) {
        close_on_server(state.connection, entry->second.server_id);
        forget(state, handle);
        return;
    }
    // A repeated close keeps the first timer rather than starting the wait again.
    if (entry->second.close_timer != 0) return;
    // It may stay on screen during the delay, but a click no longer reaches the caller.
    entry->second.on_click = nullptr;
    // A show() of the same tag within the delay forgets this entry, which removes the timer, and
    // the lambda then frees its data.
    entry->second.close_timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kTagCloseDelayMs, on_close_due, new PendingNotify{state_, handle},
        [](gpointer data) { delete static_cast<PendingNotify*>(data); });
}

}  // namespace mirtolex_console::platform::linux_gtk
