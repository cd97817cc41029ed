#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mirtolex_console::platform {

// What the page asked to show: plain texts, whatever they contain.
struct SystemNotification {
    std::string title;
    std::string body;
    // A shown notification with the same non-empty tag is replaced rather than joined.
    std::string tag;
};

// The desktop's notification service. Without a service a notification is dropped quietly.
class SystemNotifications {
  public:
    using Handle = std::uint64_t;
    // Told the token the desktop handed over with the click for raising the app's window (empty
    // when it gave none).
    using ClickHandler = std::function<void(const std::string& activation_token)>;

    virtual ~SystemNotifications() = default;

    // `on_click` runs (on the main thread) each time the user activates the notification.
    virtual Handle show(const SystemNotification& notification, ClickHandler on_click) = 0;
    // Takes the notification off the screen; its click is never reported afterwards.
    virtual void close(Handle handle) = 0;
};

}  // namespace mirtolex_console::platform
