/*
 * Turns a path into a file URI, connects to the bus and asks the file manager to show the item,
 * waiting for its answer on the calling thread. Each step that fails ends reveal() with a text
 * taken from the GError, or a fixed one when there is none.
 */
#include "platform/linux/dbus_file_revealer.h"

#include <gio/gio.h>

#include <memory>

namespace mirtolex_console::platform {
namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
constexpr int kCallTimeoutMs = 10'000;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

// Takes ownership of the error and frees it; the D-Bus error name that GLib puts before a remote
// message is stripped first.
std::string take_message(GError* error, const char* fallback) {
    if (error) g_dbus_error_strip_remote_error(error);
    std::string message = error ? error->message : fallback;
    g_clear_error(&error);
    return message;
}

// The session bus connection is shared within the process and one made for an address is new, but
// both come with a reference that Connection gives back.
std::expected<Connection, std::string> connect(const std::optional<std::string>& address) {
    GError* error = nullptr;
    GDBusConnection* connection =
        address
            ? g_dbus_connection_new_for_address_sync(
                  address->c_str(),
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, &error)
            : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) return std::unexpected(take_message(error, "no session bus"));
    return Connection(connection);
}

}  // namespace

std::expected<void, std::string> DbusFileRevealer::reveal(const std::filesystem::path& file) {
    GError* error = nullptr;
    // Needs an absolute path; a relative one fails here with GLib's message.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
    if (!uri) return std::unexpected(take_message(error, "the path has no file URI"));
    const char* uris[] = {uri, nullptr};
    // The variant copies the strings, so the URI can be freed at once. The empty second argument
    // is the startup id.
    GVariant* arguments = g_variant_new("(^ass)", uris, "");
    g_free(uri);

    const auto connection = connect(bus_address_);
    if (!connection) {
        // The variant is still floating, and the call that would have consumed it is not made, so
        // it is sunk and released here.
        g_variant_unref(g_variant_ref_sink(arguments));
        return std::unexpected(connection.error());
    }
    GVariant* reply = g_dbus_connection_call_sync(
        connection->get(), kName, kPath, kName, "ShowItems", arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) return std::unexpected(take_message(error, "the file manager did not answer"));
    g_variant_unref(reply);
    return {};
}

FileRevealer& system_file_revealer() {
    static DbusFileRevealer revealer;
    return revealer;
}

}  // namespace mirtolex_console::platform
