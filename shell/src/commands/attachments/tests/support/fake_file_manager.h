#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirtolex_console::platform::testing_support {

// A message bus of our own (a dbus-daemon child), so the fake file manager owns its name without
// disturbing any other test or the user's desktop.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

// Owns org.freedesktop.FileManager1 on a bus, answers ShowItems and records the URIs of each call.
class FakeFileManager {
  public:
    explicit FakeFileManager(const std::string& bus_address);
    ~FakeFileManager();
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    std::vector<std::vector<std::string>> calls() const;

  private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> calls_;
    std::thread thread_;
};

}  // namespace mirtolex_console::platform::testing_support
