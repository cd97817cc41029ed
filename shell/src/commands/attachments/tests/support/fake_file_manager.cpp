#include "support/fake_file_manager.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace mirtolex_console::platform::testing_support {
namespace {

// Registration needs this description: GDBus checks incoming arguments against it, so on_call can
// unpack them without testing their types.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

}  // namespace

PrivateBus::PrivateBus() {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        close(pipe_ends[0]);
        // The write end stays open across exec, so its number can be given to the daemon:
        // descriptor 6 becomes "--print-address=6".
        const std::string fd = std::to_string(pipe_ends[1]);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nosyslog",
               ("--print-address=" + fd).c_str(), nullptr);
        // Reached only if exec fails. _exit ends the child without running the exit handlers or
        // flushing the buffers it copied from the test process.
        _exit(127);
    }
    // With the parent's copy closed, the read below meets end of file if the child dies; otherwise
    // it would wait forever.
    close(pipe_ends[1]);
    char buffer[512];
    std::string line;
    // The address may arrive in pieces, so reading goes on until a newline, end of file or an
    // error.
    for (ssize_t n; line.find('\n') == std::string::npos &&
                    (n = read(pipe_ends[0], buffer, sizeof(buffer))) > 0;)
        line.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    address_ = line.substr(0, line.find('\n'));
    // Empty when the child closed the pipe without printing, for example because dbus-daemon is
    // not installed.
    if (address_.empty()) throw std::runtime_error("dbus-daemon did not start");
}

PrivateBus::~PrivateBus() {
    kill(pid_, SIGTERM);
    // Collects the child so that no zombie process remains.
    waitpid(pid_, nullptr, 0);
}

FakeFileManager::FakeFileManager(const std::string& bus_address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GDBus delivers method calls to the context that is the thread default at registration, so
    // this has to come before the object is registered.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) throw std::runtime_error(error->message);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // 4: fail rather than queue when the name is taken.
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!owned) throw std::runtime_error(error->message);
    g_variant_unref(owned);
    // The context is handed over here: the constructing thread lets go of it before the new thread
    // makes it its own default.
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

FakeFileManager::~FakeFileManager() {
    g_main_loop_quit(loop_);
    g_main_context_wakeup(context_);
    // The thread uses the loop and the context, so both are released only after it has ended.
    thread_.join();
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// Returns a copy, so the test can read it while further calls arrive.
std::vector<std::vector<std::string>> FakeFileManager::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeFileManager::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer self) {
    auto& manager = *static_cast<FakeFileManager*>(self);
    if (std::string(method) == "ShowItems") {
        GVariantIter* uris = nullptr;
        const gchar* startup_id = nullptr;
        // "as" yields an iterator that has to be freed, while "&s" borrows the string from
        // parameters without a copy.
        g_variant_get(parameters, "(as&s)", &uris, &startup_id);
        std::vector<std::string> call;
        for (const gchar* uri; g_variant_iter_next(uris, "&s", &uri);) call.emplace_back(uri);
        g_variant_iter_free(uris);
        std::lock_guard lock(manager.mutex_);
        manager.calls_.push_back(std::move(call));
    }
    // Sent after the call has been recorded, so a caller that has its answer finds the call in
    // calls(). A null value stands for an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace mirtolex_console::platform::testing_support
