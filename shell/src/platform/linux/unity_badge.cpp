/*
 * Broadcasts an application's badge count over D-Bus as one `Update` signal that names the
 * application by its desktop file.
 */
#include "platform/linux/unity_badge.h"

namespace mirtolex_console::platform::linux_gtk {

void send_unity_badge(GDBusConnection* connection, const std::string& desktop_file_id,
                      std::optional<std::int64_t> count) {
    if (connection == nullptr) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // No count goes out as 0 with `count-visible` false. Zero and negative counts are hidden too,
    // while 5 is sent as 5 and shown.
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(count.has_value() && *count > 0));
    const std::string app_uri = "application://" + desktop_file_id;
    // `g_variant_new` consumes the builder and the emit call takes the floating result, so nothing
    // is freed here. A failed send is not reported.
    g_dbus_connection_emit_signal(connection, nullptr, "/io/mirtolex/console/launcher_entry",
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
}

}  // namespace mirtolex_console::platform::linux_gtk
