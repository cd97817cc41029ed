#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/app_handle.h"
#include "platform/page_recovery.h"
#include "platform/shell.h"
#include "platform/window_state.h"

namespace mirtolex_console::platform::linux_gtk {

struct MainWindowOptions {
    WindowSettings settings;
    std::optional<WindowState> saved_state;
    std::string bridge_script;
    bool automation = false;
};

// Window "main": a GTK window holding the web view that shows the app's own page. The page
// can call the shell only through the bridge, which checks the origin and the launch key.
class GtkMainWindow final : public WindowHandle {
  public:
    GtkMainWindow(GtkApplication* application, WebKitWebContext* context,
                  const MainWindowOptions& options, std::function<void(GtkMainWindow&)> on_destroy);
    ~GtkMainWindow() override;

    std::expected<void, std::string> unminimize() override;
    std::expected<void, std::string> show() override;
    std::expected<void, std::string> set_focus() override;
    // The focus for a notification's click, with the token the desktop handed over for it.
    std::expected<void, std::string> focus_for_user(std::string_view activation_token);
    std::expected<void, std::string> start_dragging() override;
    void evaluate_script(const std::string& script) override;
    std::expected<void, std::string> request_close() override;
    std::expected<bool, std::string> developer_tools_open() const override;
    std::expected<void, std::string> open_developer_tools() override;
    std::expected<void, std::string> close_developer_tools() override;

    // WebKit's editing command ("Copy", "Paste", …) on the page.
    void run_editing_command(const char* command);
    void show_about(const std::string& product_name, const std::string& version);
    void toggle_fullscreen();
    void minimize();

    WebKitWebView* web_view() const { return web_view_; }
    WebKitUserContentManager* content_manager() const { return content_manager_; }
    WindowState current_state() const;
    // True while the web view shows the app's own origin.
    bool shows_app_origin() const;

  private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_inspector_closed(WebKitWebInspector*, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self);

    GtkWindow* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    WebKitUserContentManager* content_manager_ = nullptr;
    WindowState state_;
    WebKitWebInspector* inspector_ = nullptr;
    bool developer_tools_open_ = false;
    std::string page_;
    // The page's size to give the window when it is first shown; none for a restored window.
    std::optional<std::pair<int, int>> page_size_;
    PageRecovery recovery_;
    std::function<void(GtkMainWindow&)> on_destroy_;
};

}  // namespace mirtolex_console::platform::linux_gtk
