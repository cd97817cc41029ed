#include "platform/linux/gtk_main_window.h"

#include "logger/logger.h"
#include "platform/app_origin.h"
#include "platform/linux/focus_request.h"
#include "platform/linux/gtk_menu_bar.h"

namespace mirtolex_console::platform::linux_gtk {

namespace {
constexpr std::string_view log_target = "mirtolex_console::platform";
}  // namespace

GtkMainWindow::GtkMainWindow(GtkApplication* application, WebKitWebContext* context,
                             const MainWindowOptions& options,
                             std::function<void(GtkMainWindow&)> when_destroyed)
    : on_destroy_(std::move(when_destroyed)) {
    const WindowSettings& settings = options.settings;
    content_manager_ = webkit_user_content_manager_new();

    // Only the app's own top-level page gets the bridge.
    const std::string allowed = std::string(app_origin) + "/*";
    const char* allow_list[] = {allowed.c_str(), nullptr};
    WebKitUserScript* bridge =
        webkit_user_script_new(options.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content_manager_, bridge);
    webkit_user_script_unref(bridge);

    web_view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                     content_manager_, "is-controlled-by-automation", options.automation, nullptr));
    WebKitSettings* web_settings = webkit_web_view_get_settings(web_view_);
    webkit_settings_set_enable_developer_extras(web_settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    // This WebKitGTK's accelerated 2D canvas now and then trips an assertion in the GPU resource
    // cache it shares with the compositor and takes the page's process down. The page's canvases
    // are drawn pixel by pixel (putImageData), which a CPU-backed canvas serves at least as well.
    webkit_settings_set_enable_2d_canvas_acceleration(web_settings, FALSE);
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // The page (or an automation session) closing the view closes the window.
    g_signal_connect(web_view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         auto* window = static_cast<GtkMainWindow*>(self);
                         if (window->window_) gtk_widget_destroy(GTK_WIDGET(window->window_));
                     }),
                     this);

    window_ = GTK_WINDOW(gtk_application_window_new(application));
    gtk_window_set_title(window_, settings.title.c_str());
    gtk_window_set_resizable(window_, settings.resizable);
    // The minimum is the page's inner size, so it sits on the web view, not the frame.
    gtk_widget_set_size_request(GTK_WIDGET(web_view_), settings.min_width, settings.min_height);

    const std::optional<WindowState>& saved = options.saved_state;
    if (saved && saved->width >= settings.min_width && saved->height >= settings.min_height) {
        gtk_window_set_default_size(window_, saved->width, saved->height);
        gtk_window_move(window_, saved->x, saved->y);
        gtk_window_set_decorated(window_, saved->decorated);
        if (saved->maximized) gtk_window_maximize(window_);
        if (saved->fullscreen) gtk_window_fullscreen(window_);
    } else {
        gtk_window_set_default_size(window_, settings.width, settings.height);
        if (settings.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
        page_size_ = {settings.width, settings.height};
    }
    state_ = saved.value_or(WindowState{settings.width, settings.height, 0, 0});
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    // The page's title (with its attention mark) names the window in task bars and switchers.
    g_signal_connect(web_view_, "notify::title",
                     G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer self) {
                         auto* window = static_cast<GtkMainWindow*>(self);
                         const char* title = webkit_web_view_get_title(view);
                         if (window->window_ && title && *title)
                             gtk_window_set_title(window->window_, title);
                     }),
                     this);

    g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     this);

    page_ = std::string(app_origin) + "/" + settings.page;
    webkit_web_view_load_uri(web_view_, page_.c_str());
    // The window itself is shown by the shell once its menu bar is set: GTK gives a window the
    // application's bar only when the bar is there before the window is realised.
    gtk_widget_show(GTK_WIDGET(web_view_));
}

GtkMainWindow::~GtkMainWindow() {
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
    if (content_manager_ != nullptr) g_object_unref(content_manager_);
}

void GtkMainWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkMainWindow*>(self);
    // Told while the window can still report its state.
    if (window->on_destroy_) window->on_destroy_(*window);
    window->window_ = nullptr;
    window->web_view_ = nullptr;
    window->inspector_ = nullptr;
    window->developer_tools_open_ = false;
}

// The page restores its tabs and session from storage, so loading it again brings the user back.
void GtkMainWindow::on_web_process_terminated(WebKitWebView* view,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer self) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto* window = static_cast<GtkMainWindow*>(self);
    const std::string how =
        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
    if (!window->recovery_.page_lost(PageRecovery::Clock::now())) {
        logger::error(log_target,
                      "The page's web process " + how + " again; the page is left as it is.");
        return;
    }
    logger::warn(log_target, "The page's web process " + how + "; loading the page again.");
    webkit_web_view_load_uri(view, window->page_.c_str());
}

gboolean GtkMainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* window = static_cast<GtkMainWindow*>(self);
    window->state_.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    window->state_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

// Size and position are kept as they change: once the window is closing GTK only reports the
// default size. A maximised or full-screen window keeps the size it will return to.
gboolean GtkMainWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkMainWindow*>(self);
    if (window->window_ == nullptr || window->state_.maximized || window->state_.fullscreen) {
        return FALSE;
    }
    gtk_window_get_size(window->window_, &window->state_.width, &window->state_.height);
    gtk_window_get_position(window->window_, &window->state_.x, &window->state_.y);
    return FALSE;
}

// Navigation stays on the app's origin; new windows are never opened (links leave through the
// validated opener).
gboolean GtkMainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    // The page's own blob URLs are files it saves (code, diagrams): downloaded, never shown.
    if (target.starts_with("blob:") && is_app_origin(target.substr(5))) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    if (is_app_origin(target) || target == "about:blank") {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

std::expected<void, std::string> GtkMainWindow::unminimize() {
    if (window_ == nullptr) return std::unexpected("the window is closed");
    gtk_window_deiconify(window_);
    return {};
}

namespace {

// The height of the window's menu bar; GTK makes the bar as the window is realised.
int menu_bar_height(GtkWindow* window) {
    int height = 0;
    gtk_container_forall(
        GTK_CONTAINER(window),
        [](GtkWidget* child, gpointer total) {
            if (!GTK_IS_MENU_BAR(child) || !gtk_widget_get_visible(child)) return;
            int natural = 0;
            gtk_widget_get_preferred_height(child, nullptr, &natural);
            *static_cast<int*>(total) += natural;
        },
        &height);
    return height;
}

}  // namespace

std::expected<void, std::string> GtkMainWindow::show() {
    if (window_ == nullptr) return std::unexpected("the window is closed");
    // The configured size is the page's, as where the menu bar sits outside the window: here the
    // window grows by its bar.
    if (page_size_) {
        gtk_widget_realize(GTK_WIDGET(window_));
        gtk_window_resize(window_, page_size_->first,
                          page_size_->second + menu_bar_height(window_));
        page_size_.reset();
    }
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
}

std::expected<void, std::string> GtkMainWindow::set_focus() { return focus_for_user({}); }

std::expected<void, std::string> GtkMainWindow::focus_for_user(std::string_view activation_token) {
    if (window_ == nullptr) return std::unexpected("the window is closed");
    present_for_user(window_, activation_token);
    return {};
}

std::expected<void, std::string> GtkMainWindow::start_dragging() {
    if (window_ == nullptr) return std::unexpected("the window is closed");
    GdkDevice* pointer = gdk_seat_get_pointer(
        gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_))));
    if (pointer == nullptr) return std::unexpected("no pointer to drag with");
    // The page asks on mousedown, through the bridge: by then a click's button may be up again,
    // and a move begun without it leaves the window following the pointer until the next click.
    GdkModifierType buttons{};
    gdk_window_get_device_position(gtk_widget_get_window(GTK_WIDGET(window_)), pointer, nullptr,
                                   nullptr, &buttons);
    if ((buttons & GDK_BUTTON1_MASK) == 0) return {};
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return {};
}

void GtkMainWindow::evaluate_script(const std::string& script) {
    if (web_view_ == nullptr || !shows_app_origin()) return;
    webkit_web_view_evaluate_javascript(web_view_, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

std::expected<void, std::string> GtkMainWindow::request_close() {
    if (window_ == nullptr) return std::unexpected("the window is closed");
    gtk_window_close(window_);
    return {};
}

std::expected<bool, std::string> GtkMainWindow::developer_tools_open() const {
    if (web_view_ == nullptr) return std::unexpected("the window is closed");
    return developer_tools_open_;
}

// The tools stay off the page (no context-menu entry) until they are asked for.
std::expected<void, std::string> GtkMainWindow::open_developer_tools() {
    if (web_view_ == nullptr) return std::unexpected("the window is closed");
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(web_view_), TRUE);
    if (inspector_ == nullptr) {
        inspector_ = webkit_web_view_get_inspector(web_view_);
        if (inspector_ == nullptr) return std::unexpected("the page has no developer tools");
        g_signal_connect(inspector_, "closed", G_CALLBACK(on_inspector_closed), this);
    }
    webkit_web_inspector_show(inspector_);
    developer_tools_open_ = true;
    return {};
}

std::expected<void, std::string> GtkMainWindow::close_developer_tools() {
    if (inspector_ == nullptr) return std::unexpected("the developer tools are not open");
    webkit_web_inspector_close(inspector_);
    developer_tools_open_ = false;
    return {};
}

// GTK runs accelerators and access keys before the focused widget sees a key; for the Edit
// items' keys and the menu titles' access keys the order is turned round. The web view claims
// every key at once and, when the page leaves it alone, dispatches it again, unclaimed: only then
// does the Edit item run or the menu open.
gboolean GtkMainWindow::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
    const auto state = static_cast<GdkModifierType>(event->state);
    if (!is_edit_accelerator(event->keyval, state) && !is_access_key(event->keyval, state)) {
        return GDK_EVENT_PROPAGATE;
    }
    GtkWindow* window = GTK_WINDOW(widget);
    if (gtk_window_propagate_key_event(window, event)) return GDK_EVENT_STOP;
    // Stopped either way: the default handler would hand the key to the web view once more.
    gtk_window_activate_key(window, event);
    return GDK_EVENT_STOP;
}

void GtkMainWindow::on_inspector_closed(WebKitWebInspector*, gpointer self) {
    static_cast<GtkMainWindow*>(self)->developer_tools_open_ = false;
}

void GtkMainWindow::run_editing_command(const char* command) {
    if (web_view_ == nullptr) return;
    webkit_web_view_execute_editing_command(web_view_, command);
}

void GtkMainWindow::show_about(const std::string& product_name, const std::string& version) {
    if (window_ == nullptr) return;
    gtk_show_about_dialog(window_, "program-name", product_name.c_str(), "version", version.c_str(),
                          nullptr);
}

void GtkMainWindow::toggle_fullscreen() {
    if (window_ == nullptr) return;
    if (state_.fullscreen) {
        gtk_window_unfullscreen(window_);
    } else {
        gtk_window_fullscreen(window_);
    }
}

void GtkMainWindow::minimize() {
    if (window_ != nullptr) gtk_window_iconify(window_);
}

bool GtkMainWindow::shows_app_origin() const {
    if (web_view_ == nullptr) return false;
    const char* uri = webkit_web_view_get_uri(web_view_);
    return uri != nullptr && is_app_origin(uri);
}

WindowState GtkMainWindow::current_state() const {
    WindowState state = state_;
    // Closing hides the window first, so its visibility is the one it was shown with.
    if (window_ != nullptr) state.decorated = gtk_window_get_decorated(window_);
    return state;
}

}  // namespace mirtolex_console::platform::linux_gtk
