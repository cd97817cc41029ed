#pragma once

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

#include "platform/system_notifications.h"

namespace mirtolex_console::platform::linux_gtk {

// System notifications through org.freedesktop.Notifications on `connection` (the
// application's session bus): a tag keeps its server id so a repeat replaces the one shown,
// and the "default" action reports the click, with the activation token the server sent for it
// just before.
class FreedesktopNotifications final : public SystemNotifications {
  public:
    FreedesktopNotifications(GDBusConnection* connection, std::string app_name,
                             std::string desktop_entry);
    ~FreedesktopNotifications() override;

    Handle show(const SystemNotification& notification, ClickHandler on_click) override;
    void close(Handle handle) override;

    struct Entry {
        std::string tag;
        ClickHandler on_click;
        guint32 server_id = 0;           // 0 until the server answers
        bool closed = false;             // closed before the server answered
        guint close_timer = 0;           // a close held back in case its tag comes again at once
        std::string activation_token{};  // sent by the server just before the action it goes with
    };
    struct State {
        GDBusConnection* connection = nullptr;
        Handle next = 1;
        std::map<Handle, Entry> entries;
        std::map<std::string, guint32> tag_ids;    // the server id shown under each tag
        std::map<std::string, Handle> tag_latest;  // the newest notification of each tag
    };

  private:
    std::shared_ptr<State> state_;
    std::string app_name_;
    std::string desktop_entry_;
    guint action_subscription_ = 0;
    guint token_subscription_ = 0;
    guint closed_subscription_ = 0;
};

}  // namespace mirtolex_console::platform::linux_gtk
