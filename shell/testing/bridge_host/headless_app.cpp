/*
 * Runs the application on a GApplication main loop with no window. Launches and opened links
 * arrive as signals; the first one runs the start hook and later ones go to the second-launch
 * hook. Events become script text and pass through the window to its sink, while the menu is only
 * stored so that an item can be chosen by its id.
 */
#include "headless_app.h"

#include <glib-unix.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/gtk_menu_bar.h"
#include "platform/linux/unity_badge.h"
#include "platform/page_script.h"

namespace mirtolex_console::bridge_host {

namespace {

// Searches depth first through nested submenus and stops at the first match. Items of other kinds
// have no id to compare and are passed over.
bool has_own_item(const platform::MenuItems& items, std::string_view id) {
    return std::ranges::any_of(items.items, [id](const platform::MenuItem& item) {
        if (const auto* own = std::get_if<platform::OwnItem>(&item.value)) return own->id == id;
        if (const auto* submenu = std::get_if<platform::Submenu>(&item.value))
            return has_own_item(*submenu, id);
        return false;
    });
}

}  // namespace

HeadlessApp::HeadlessApp(Settings settings, Start start, SecondLaunch second_launch)
    : settings_(std::move(settings)),
      start_(std::move(start)),
      second_launch_(std::move(second_launch)) {
    // With this flag, a launch that carries links raises "open" instead of "activate", so both
    // handlers have to lead to start_or_refocus.
    application_ = g_application_new(settings_.application_id.c_str(), G_APPLICATION_HANDLES_OPEN);
    g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(application_, "open", G_CALLBACK(on_open), this);
}

HeadlessApp::~HeadlessApp() {
    // States such as the updater's threads still use the app until they end.
    state_.clear();
    g_object_unref(application_);
}

int HeadlessApp::run(int argc, char** argv) {
    auto quit = [](gpointer app) -> gboolean {
        g_application_quit(G_APPLICATION(app));
        return G_SOURCE_CONTINUE;
    };
    // GLib runs these callbacks from the main loop, not in signal context, so quitting the
    // application there is allowed. Each source stays installed after it fires.
    g_unix_signal_add(SIGTERM, quit, application_);
    g_unix_signal_add(SIGINT, quit, application_);
    return g_application_run(application_, argc, argv);
}

void HeadlessApp::on_activate(GApplication*, gpointer self) {
    static_cast<HeadlessApp*>(self)->start_or_refocus();
}

// The shell's deep-link plug-in: links of the app's schemes become the current links and, once
// started, an event to the page.
void HeadlessApp::on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
    auto* app = static_cast<HeadlessApp*>(self);
    std::vector<std::string> links;
    for (gint i = 0; i < count; ++i) {
        gchar* uri = g_file_get_uri(files[i]);
        gchar* scheme = g_uri_parse_scheme(uri);
        const auto& schemes = app->settings_.deep_link_schemes;
        if (scheme && std::ranges::find(schemes, scheme) != schemes.end()) links.emplace_back(uri);
        g_free(scheme);
        g_free(uri);
    }
    // Links are stored before the start hook runs, so it can read them through current_deep_links.
    // On a first launch they are only stored; later ones also raise the event. A launch without a
    // matching scheme leaves the earlier links in place.
    if (!links.empty()) {
        app->deep_links_ = links;
        if (app->started_) app->emit("deep-link://new-url", links);
    }
    app->start_or_refocus();
}

void HeadlessApp::start_or_refocus() {
    if (started_) {
        if (second_launch_) second_launch_(*this);
        return;
    }
    // Set before the start hook is called, so a launch that arrives while it runs counts as a
    // second one and does not start it again.
    started_ = true;
    // No window keeps the application running, so it holds itself until it is told to end.
    g_application_hold(application_);
    if (auto ready = start_(*this); !ready) {
        std::fprintf(stderr, "The bridge host could not start: %s\n", ready.error().c_str());
        // _Exit runs no destructors and need not flush streams, so the message is flushed by hand
        // first.
        std::fflush(stderr);
        std::_Exit(101);
    }
}

std::expected<void, std::string> HeadlessApp::choose_menu_item(std::string_view id) {
    if (!menu_ || !menu_handler_) return std::unexpected("no menu is installed");
    // The id is checked here so that an unknown one comes back as an error and does not reach the
    // menu handler.
    if (!has_own_item(*menu_, id))
        return std::unexpected("the menu has no item \"" + std::string(id) + "\"");
    menu_handler_(*this, id);
    return {};
}

platform::WindowHandle* HeadlessApp::window(std::string_view label) {
    return label == "main" ? &window_ : nullptr;
}

void HeadlessApp::set_badge_count(std::optional<std::int64_t> count) {
    platform::linux_gtk::send_unity_badge(g_application_get_dbus_connection(application_),
                                          settings_.application_id + ".desktop", count);
}

void HeadlessApp::emit(std::string_view event, const nlohmann::json& payload) {
    window_.evaluate_script(platform::shell_event_script(event, payload));
}

void HeadlessApp::run_on_main_thread(std::function<void()> work) {
    // Work runs at once when the calling thread owns the default context, as it does inside a main
    // loop callback. From other threads it is queued, and this call returns before it has run.
    if (g_main_context_is_owner(g_main_context_default())) {
        work();
        return;
    }
    auto* owned = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::expected<platform::Menu, std::string> HeadlessApp::default_menu() {
    return platform::linux_gtk::default_gtk_menu(settings_.product_name);
}

std::expected<void, std::string> HeadlessApp::set_application_menu(const platform::Menu& menu,
                                                                   platform::MenuHandler handler) {
    // A new menu and its handler replace the earlier pair together, so choose_menu_item checks ids
    // against the menu its handler came with.
    menu_ = menu;
    menu_handler_ = std::move(handler);
    return {};
}

}  // namespace mirtolex_console::bridge_host
