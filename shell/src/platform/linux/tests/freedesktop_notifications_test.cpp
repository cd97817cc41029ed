/*
 * Tests FreedesktopNotifications against a small notification server on a private message bus. The
 * code under test talks through client_, while the fixture answers on server_ and records each
 * method call in calls_, which the tests then compare. Both sides are dispatched by the default
 * main context on the test's own thread, so calls, replies and signals are handled only while
 * run_until or settle turns the loop. A test that wants a server calls serve() first; without it
 * the bus has nobody under that name.
 */
#include "platform/linux/freedesktop_notifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace mirtolex_console::platform::linux_gtk {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// GDBus checks incoming arguments against these signatures, so on_call can unpack them without
// checking types. Notify takes eight arguments, of which on_call reads those at index 1, 3 and 4.
constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/></method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
</interface></node>)";

// One recorded method call. For CloseNotification only `method` and `id` are filled in; the rest
// keep their defaults.
struct Call {
    std::string method;
    guint32 id = 0;
    guint32 replaces = 0;
    std::string summary;
    std::string body;
};

// A notification service on a private bus: ids count up, a known replaces-id is kept.
class NotificationService : public ::testing::Test {
  protected:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        // Must follow g_test_dbus_up, which points the session bus address at the private bus;
        // earlier it would reach the real desktop session.
        client_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(client_, nullptr);
        // g_bus_get_sync shares one connection per process, so the server side needs a separate
        // one to be a distinct peer on the bus.
        server_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(server_, nullptr);
    }
    // The connections are released before the bus stops, because g_test_dbus_down waits for the
    // shared session connection to go away. The object and node checks cover tests that never
    // called serve().
    void TearDown() override {
        if (object_) g_dbus_connection_unregister_object(server_, object_);
        if (node_) g_dbus_node_info_unref(node_);
        g_object_unref(server_);
        g_object_unref(client_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    void serve() {
        node_ = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
        // The object is registered before the name is requested, so whoever finds the name also
        // finds the object behind it.
        object_ = g_dbus_connection_register_object(server_, kPath, node_->interfaces[0], &vtable,
                                                    this, nullptr, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            server_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", kName, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        ASSERT_NE(owned, nullptr);
        g_variant_unref(owned);
    }

    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self) {
        auto* test = static_cast<NotificationService*>(self);
        Call call;
        call.method = method;
        if (call.method == "Notify") {
            const gchar* summary = nullptr;
            const gchar* body = nullptr;
            g_variant_get_child(parameters, 1, "u", &call.replaces);
            // "&s" borrows the string from `parameters`, so it is copied into the Call before the
            // handler returns.
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            call.summary = summary;
            call.body = body;
            // The first Notify that replaces nothing gets id 1 and the next one 2. A Notify that
            // replaces 1 is answered with 1 and leaves next_id_ alone.
            call.id = call.replaces != 0 ? call.replaces : test->next_id_++;
            // Recorded before the reply is sent, so a test can see the call in calls_ while the
            // client still does not know its id.
            test->calls_.push_back(call);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.id));
        } else {
            g_variant_get(parameters, "(u)", &call.id);
            test->calls_.push_back(call);
            // CloseNotification has no output arguments, so the reply carries no value.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    // The flush only gets the signal onto the bus; the client handles it once the loop runs again.
    void click(guint32 id, const char* action) {
        g_dbus_connection_emit_signal(server_, nullptr, kPath, kName, "ActionInvoked",
                                      g_variant_new("(us)", id, action), nullptr);
        g_dbus_connection_flush_sync(server_, nullptr, nullptr);
    }

    // As a server does before the action, for the app to raise its window with.
    void hand_token(guint32 id, const char* token) {
        // Not flushed here: the click that follows flushes both, and messages from one connection
        // arrive in the order they were sent.
        g_dbus_connection_emit_signal(server_, nullptr, kPath, kName, "ActivationToken",
                                      g_variant_new("(us)", id, token), nullptr);
    }

    // Runs the loop until `done` holds, or for a while when it never does.
    void run_until(const std::function<bool()>& done, int limit_ms = 2000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        // The iteration does not block, so the deadline is checked even when no event arrives.
        // Running out of time is not a failure in itself; the test has to check its condition
        // afterwards.
        while (!done() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
    }
    // Always runs the full 200 ms. Tests use it to let the reply with the id reach the client, and
    // to give an unwanted extra call or click time to appear before asserting that there was none.
    void settle() {
        run_until([] { return false; }, 200);
    }
    std::size_t count(const char* method) const {
        std::size_t n = 0;
        // Each comparison adds 0 or 1; std::string compares the text, not the pointer.
        for (const auto& call : calls_) n += call.method == method;
        return n;
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* client_ = nullptr;
    GDBusConnection* server_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    // Zero means that no object is registered, which TearDown relies on.
    guint object_ = 0;
    guint32 next_id_ = 1;
    std::vector<Call> calls_;
};

// The tagged notification gets id 1 and its repeat must ask to replace 1. "Other" and "Untagged"
// both have an empty tag and must both send 0: if an empty tag counted as a tag, the fourth call
// would replace the third. The body is escaped as markup while the summary goes out unchanged.
TEST_F(NotificationService, ReplacesByTagAndSendsTheBodyAsText) {
    serve();
    FreedesktopNotifications notifications(client_, "Mirtolex Console", "io.example");
    notifications.show({"Session <failed>", "Fix <b>it</b> & go", "mzx:r1:failed"}, nullptr);
    run_until([&] { return calls_.size() == 1; });
    settle();
    notifications.show({"Session failed", "again", "mzx:r1:failed"}, nullptr);
    notifications.show({"Other", "", ""}, nullptr);
    run_until([&] { return calls_.size() == 3; });
    settle();
    notifications.show({"Untagged", "", ""}, nullptr);
    run_until([&] { return calls_.size() == 4; });

    ASSERT_EQ(calls_.size(), 4u);
    EXPECT_EQ(calls_[0].summary, "Session <failed>");
    EXPECT_EQ(calls_[0].body, "Fix &lt;b&gt;it&lt;/b&gt; &amp; go");
    EXPECT_EQ(calls_[0].replaces, 0u);
    EXPECT_EQ(calls_[1].replaces, calls_[0].id);
    EXPECT_EQ(calls_[2].replaces, 0u);
    EXPECT_EQ(calls_[3].replaces, 0u);
}

// Of the three clicks one has another action and one an unknown id, so only the last may count.
// After close() the same click must no longer reach the callback.
TEST_F(NotificationService, ReportsTheDefaultActionOfAShownNotificationOnly) {
    serve();
    FreedesktopNotifications notifications(client_, "Mirtolex Console", "io.example");
    int clicks = 0;
    const auto shown = notifications.show({"T", "", "a"}, [&](const std::string&) { ++clicks; });
    run_until([&] { return calls_.size() == 1; });
    settle();
    const guint32 id = calls_[0].id;
    click(id, "other");
    click(id + 7, "default");
    click(id, "default");
    run_until([&] { return clicks == 1; });
    settle();
    EXPECT_EQ(clicks, 1);

    notifications.close(shown);
    run_until([&] { return count("CloseNotification") == 1; });
    // The close has to name the id the server gave out, not the client's own handle.
    EXPECT_EQ(calls_.back().id, id);
    click(id, "default");
    settle();
    EXPECT_EQ(clicks, 1);
}

TEST_F(NotificationService, HandsEachClickTheActivationTokenSentJustBeforeIt) {
    serve();
    FreedesktopNotifications notifications(client_, "Mirtolex Console", "io.example");
    std::vector<std::string> tokens;
    notifications.show({"T", "", "a"}, [&](const std::string& token) { tokens.push_back(token); });
    run_until([&] { return calls_.size() == 1; });
    settle();
    const guint32 id = calls_[0].id;
    hand_token(id, "startup-id_TIME42");
    click(id, "default");
    // The first click used up the token, so this one has to report an empty string.
    click(id, "default");
    // A token that went with another action, or with another notification, is not this click's.
    hand_token(id, "for-another-action");
    click(id, "other");
    hand_token(id + 7, "for-another-notification");
    click(id, "default");
    run_until([&] { return tokens.size() == 3; });
    settle();
    // Three default clicks give three entries. The "other" click adds none, yet it uses up the
    // token sent before it, and the token for id + 7 stays away from this id.
    EXPECT_EQ(tokens, (std::vector<std::string>{"startup-id_TIME42", "", ""}));
}

// The loop does not run until all three are shown, so the client knows no id when the first is
// closed and the second replaced. The server then gives out 1, 2 and 3, and the client must close
// 1 and 2 once it learns them.
TEST_F(NotificationService, ClosesWhatWasClosedOrReplacedBeforeTheServerAnswered) {
    serve();
    FreedesktopNotifications notifications(client_, "Mirtolex Console", "io.example");
    int clicks = 0;
    notifications.close(
        notifications.show({"Gone at once", "", ""}, [&](const std::string&) { ++clicks; }));
    notifications.show({"First", "", "t"}, [&](const std::string&) { ++clicks; });
    notifications.show({"Second", "", "t"}, nullptr);
    run_until([&] { return count("CloseNotification") == 2; });
    settle();

    ASSERT_EQ(count("Notify"), 3u);
    std::vector<guint32> closed;
    for (const auto& call : calls_)
        if (call.method == "CloseNotification") closed.push_back(call.id);
    // The one closed at once and the first of the tag; the second stays.
    EXPECT_EQ(closed, (std::vector<guint32>{1, 2}));
    // Both carried a counting callback, so a click on either would show if it had been kept.
    click(1, "default");
    click(2, "default");
    settle();
    EXPECT_EQ(clicks, 0);
}

// The loop does not run between close() and show(), so the id has to outlive the close: the second
// Notify replaces id 1, and no CloseNotification may be sent.
TEST_F(NotificationService, KeepsTheIdWhenATagIsClosedAndShownAgainAtOnce) {
    serve();
    FreedesktopNotifications notifications(client_, "Mirtolex Console", "io.example");
    const auto first = notifications.show({"First", "", "t"}, nullptr);
    run_until([&] { return calls_.size() == 1; });
    settle();
    // As WebKit does for a repeated tag: the old one is closed, then the new one shown.
    notifications.close(first);
    notifications.show({"Second", "", "t"}, nullptr);
    run_until([&] { return calls_.size() == 2; });
    settle();
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1].replaces, calls_[0].id);
    EXPECT_EQ(count("CloseNotification"), 0u);
}

// serve() is not called, so nobody owns the name and Notify cannot succeed. Closing the handle
// afterwards and reusing the tag must both pass without a click or a crash.
TEST_F(NotificationService, DropsNotificationsQuietlyWithoutAService) {
    FreedesktopNotifications notifications(client_, "Mirtolex Console", "io.example");
    int clicks = 0;
    const auto handle =
        notifications.show({"Nobody listens", "", "t"}, [&](const std::string&) { ++clicks; });
    settle();
    notifications.close(handle);
    notifications.show({"Still nobody", "", "t"}, nullptr);
    settle();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace mirtolex_console::platform::linux_gtk
