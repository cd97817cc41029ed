#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mirtolex_console::platform::linux_gtk {

// The dock badge stands in as the Unity LauncherEntry signal, which Linux docks that show
// counts listen for.
void send_unity_badge(GDBusConnection* connection, const std::string& desktop_file_id,
                      std::optional<std::int64_t> count);

}  // namespace mirtolex_console::platform::linux_gtk
