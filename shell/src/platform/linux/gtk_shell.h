/*
 * Lets platform-neutral code drive a GTK and WebKit application through one object, which the
 * toolkits call back through static functions. Those functions have plain C signatures and take
 * the object as an untyped self pointer, so it has to outlive each signal connection and handler
 * registered with it. Requests reach it both from the page, by URI scheme or script message, and
 * from the desktop, as activations and opened files.
 */
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/freedesktop_notifications.h"
#include "platform/linux/gtk_main_window.h"
#include "platform/linux/gtk_menu_bar.h"
#include "platform/shell.h"

namespace mirtolex_console::platform::linux_gtk {

// The running GTK application: one primary instance per user session, window "main", the
// app's URI scheme and the checked bridge into the command handler.
class GtkShell final : public AppHandle {
  public:
    GtkShell(ShellSettings settings, ShellBuilder::Plugins plugins, SetupHook setup,
             std::function<InvokeHandler(AppHandle&)> make_handler);
    ~GtkShell() override;

    int run(int argc, char** argv);

    WindowHandle* window(std::string_view label) override;
    invoke::ManagedState& state() override { return state_; }
    void set_badge_count(std::optional<std::int64_t> count) override;
    std::optional<std::vector<std::string>> current_deep_links() const override;
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void run_on_main_thread(std::function<void()> work) override;
    std::string restart(const std::string& executable,
                        const std::vector<std::string>& arguments) override;
    std::expected<Menu, std::string> default_menu() override;
    std::expected<void, std::string> set_application_menu(const Menu& menu,
                                                          MenuHandler handler) override;

  private:
    // GLib emits this in the newly launched process before it contacts the primary instance:
    // returning -1 lets start-up go on, while 0 or more ends the process with that exit status.
    static gint on_local_options(GApplication*, GVariantDict* options, gpointer self);
    static void on_activate(GApplication*, gpointer self);
    static void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer self);
    static void on_shutdown(GApplication*, gpointer self);
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    // Returning TRUE tells WebKit the message is handled; a reply sent after the return needs its
    // own reference on `reply`.
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer self);

    // The first activation creates window "main", runs the setup hook and then shows the window;
    // later ones are second launches.
    void start_or_refocus();
    void create_main_window();
    void apply_network_override(const NetworkOverride& route);
    void serve_page(WebKitURISchemeRequest* request, const std::string& path);
    void serve_ipc(WebKitURISchemeRequest* request, const std::string& path);
    bool from_our_page(WebKitWebView* view) const;
    void save_window_state();

    ShellSettings settings_;
    ShellBuilder::Plugins plugins_;
    SetupHook setup_;
    // A factory rather than a finished handler, because building one takes an AppHandle and this
    // object is that handle.
    std::function<InvokeHandler(AppHandle&)> make_handler_;
    InvokeHandler handler_;
    invoke::ManagedState state_;

    GtkApplication* application_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    // Before the window: its page's notifications are closed as the window goes.
    std::unique_ptr<FreedesktopNotifications> notifications_;
    std::unique_ptr<GtkMainWindow> main_window_;
    // Members are destroyed in reverse order, so the menu bar goes first and the window next,
    // while `state_` and `handler_` still exist.
    std::unique_ptr<GtkMenuBar> menu_bar_;
    bool started_ = false;
    bool automation_ = false;
    std::string launch_key_;
    std::optional<std::vector<std::string>> deep_links_;
};

}  // namespace mirtolex_console::platform::linux_gtk
