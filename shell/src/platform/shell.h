#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoke/invoke.h"
#include "platform/app_handle.h"

namespace mirtolex_console::platform {

// One file the app's URI scheme serves.
struct PageResource {
    std::string body;
    std::string content_type;
    // Sent as the response's Content-Security-Policy header (HTML documents).
    std::optional<std::string> content_security_policy;
};

// Resolves an exact absolute path ("/index.html") of the embedded page.
using PageSource = std::function<std::optional<PageResource>(std::string_view path)>;

struct WindowSettings {
    std::string label;
    std::string title;
    std::string page;  // relative to the app origin, e.g. "index.html"
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool centered = false;
    bool resizable = true;
    bool dark_theme = false;
};

// Test shells only: the web view's requests go through this proxy, and this one server
// certificate is accepted for these hosts. The shipped shell never has one.
struct NetworkOverride {
    std::string proxy_uri;
    std::string certificate_pem;
    std::vector<std::string> hosts;
};

// A server certificate the web view accepts for one host besides the system's trust.
struct TrustedCertificate {
    std::string host;
    std::string pem;
};

struct ShellSettings {
    std::string application_id;  // the bundle identifier
    std::string product_name;
    std::string version;
    WindowSettings main_window;
    PageSource pages;
    std::vector<std::string> deep_link_schemes;
    // The web view's storage and cache; empty: the web view's own default folders.
    std::filesystem::path website_data_folder;
    std::filesystem::path website_cache_folder;
    std::optional<NetworkOverride> network_override;
    // Only test shells set these: the shipped shell trusts the system's roots alone.
    std::vector<TrustedCertificate> trusted_test_certificates;
};

// Defined by the network target a shell links: none for the product, a stand-in route for the
// end-to-end test shells.
std::optional<NetworkOverride> test_network_override();

using SetupHook = std::function<std::expected<void, std::string>(AppHandle&)>;
// A second launch reached the running instance: its arguments and working folder.
using SecondLaunchCallback =
    std::function<void(AppHandle&, const std::vector<std::string>&, const std::string&)>;
// Handles every checked call of the page; `respond` may be called on any thread.
using InvokeHandler = std::function<void(invoke::InvokeRequest, invoke::Responder)>;

// Assembles the desktop shell: plug-ins in the order they are added, the setup hook and the
// command handler; `run` builds the application and runs its event loop.
class ShellBuilder {
  public:
    ShellBuilder& single_instance(SecondLaunchCallback on_second_launch);
    // Runs the logging plug-in's initialisation now, in registration order.
    ShellBuilder& logging(const std::function<void()>& init);
    ShellBuilder& window_state();
    ShellBuilder& deep_links();
    ShellBuilder& os_info();
    ShellBuilder& setup(SetupHook hook);
    // Made once the application exists, because the handler needs it.
    ShellBuilder& invoke_handler(std::function<InvokeHandler(AppHandle&)> make_handler);
    // Runs on the main thread once the event loop has ended (the last window closed, a quit,
    // SIGTERM), before the managed states are taken down: the place to end work that uses them.
    ShellBuilder& on_shutdown(std::function<void()> hook);

    // The exit status of the event loop, or why the application could not be built.
    std::expected<int, std::string> run(ShellSettings settings, int argc, char** argv);

    struct Plugins {
        SecondLaunchCallback on_second_launch;
        std::function<void()> on_shutdown;
        bool single_instance = false;
        bool window_state = false;
        bool deep_links = false;
        bool os_info = false;
    };

  private:
    Plugins plugins_;
    SetupHook setup_;
    std::function<InvokeHandler(AppHandle&)> make_handler_;
};

}  // namespace mirtolex_console::platform
