/*
 * Runs the program on GTK: it creates the main window and its WebKit context, serves the page on
 * the app's own scheme, and carries the page's calls to the invoke handler and the answers back.
 * ShellBuilder::run starts the application loop, and the first activate or open signal leads to
 * start_or_refocus, which builds the window, the handler and the setup in that order and then
 * shows the window. Calls arrive as JSON script messages or as POST requests with bytes; both need
 * the launch key and a page of the app's origin before they reach handler_. Answers may come from
 * other threads and pass through on_main_thread.
 */
#include "platform/linux/gtk_shell.h"

#include <glib-unix.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/plugin_commands.h"
#include "logger/logger.h"
#include "platform/app_origin.h"
#include "platform/linux/page_downloads.h"
#include "platform/linux/page_notifications.h"
#include "platform/linux/unity_badge.h"
#include "platform/page_script.h"
#include "platform/script_call.h"

namespace mirtolex_console::platform::linux_gtk {

namespace {

constexpr std::string_view log_target = "mirtolex_console::platform";
// Written in lower case because serve_ipc lower-cases header names before comparing.
constexpr std::string_view key_header = "x-mzx-key";

// Gives 64 hexadecimal digits from 32 random bytes. getrandom may deliver fewer bytes than asked
// for, so the loop continues from what is already filled.
std::string random_key() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got <= 0) std::abort();  // no randomness: no key worth having
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        // High half first, then the low half: the byte 0xa7 becomes "a7".
        key.push_back(digits[b >> 4]);
        key.push_back(digits[b & 15]);
    }
    return key;
}

// Some distributions give no version id in their release data; the kernel's release stands in
// then, and an empty text if even that cannot be read.
std::string os_version() {
    if (gchar* version = g_get_os_info(G_OS_INFO_KEY_VERSION_ID)) {
        std::string text = version;
        g_free(version);
        return text;
    }
    struct utsname name {};
    return ::uname(&name) == 0 ? name.release : "";
}

// The response takes the body over without copying it.
template <typename Body>
void finish(WebKitURISchemeRequest* request, guint status, std::string_view content_type, Body body,
            const std::optional<std::string>& csp = std::nullopt) {
    // The body moves to the heap because the stream is read after this function has returned. The
    // bytes point into it, and their free function deletes the whole Body, not the data pointer,
    // once the last reference is gone.
    auto* owned = new Body(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<Body*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // The header set replaces the response's own headers, so it carries the type as well.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    if (csp) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The response takes ownership of the headers, so they are not released here, unlike the
    // response, stream and bytes.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Moves an answer from whatever thread produced it onto the main thread; a sync command's
// answer, already there, goes out at once rather than a loop iteration later.
void on_main_thread(std::function<void()> work) {
    // Whoever runs the loop owns the default main context, so ownership tells the main thread from
    // the others.
    if (g_main_context_is_owner(g_main_context_default())) {
        work();
        return;
    }
    // The copy on the heap is deleted by the source's destroy callback, which runs even if the
    // source is removed before its turn. The default priority puts answers ahead of redraws and
    // ordinary idle work.
    auto* owned = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// JSON cannot hold raw bytes, so on_script_message sends them in this form.
std::string base64(const invoke::RawBytes& bytes) {
    gchar* text = g_base64_encode(bytes.data(), bytes.size());
    std::string out = text;
    g_free(text);
    return out;
}

}  // namespace

GtkShell::GtkShell(ShellSettings settings, ShellBuilder::Plugins plugins, SetupHook setup,
                   std::function<InvokeHandler(AppHandle&)> make_handler)
    : settings_(std::move(settings)),
      plugins_(std::move(plugins)),
      setup_(std::move(setup)),
      make_handler_(std::move(make_handler)),
      launch_key_(random_key()) {
    // With single_instance, a later launch hands its activation to the running process; without
    // it, NON_UNIQUE makes each launch a process of its own. HANDLES_OPEN delivers links given as
    // arguments through the "open" signal.
    auto flags = plugins_.single_instance
                     ? G_APPLICATION_HANDLES_OPEN
                     : GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE);
    application_ = gtk_application_new(settings_.application_id.c_str(), flags);
    g_application_add_main_option(G_APPLICATION(application_), "automation", 0, G_OPTION_FLAG_NONE,
                                  G_OPTION_ARG_NONE,
                                  "Let a WebDriver session control window \"main\"", nullptr);
    // The callbacks are static and get this shell as a raw pointer, so the shell must outlive the
    // application's run.
    g_signal_connect(application_, "handle-local-options", G_CALLBACK(on_local_options), this);
    g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(application_, "open", G_CALLBACK(on_open), this);
    g_signal_connect(application_, "shutdown", G_CALLBACK(on_shutdown), this);
}

GtkShell::~GtkShell() {
    // States such as the updater's threads use the window and the menu until they end.
    state_.clear();
    // The menu bar takes its actions off the application when destroyed, so it goes while
    // application_ is still held. The window likewise goes before its web context, which is null
    // if no window was ever created, as in a launch that was handed to another process.
    menu_bar_.reset();
    main_window_.reset();
    if (context_ != nullptr) g_object_unref(context_);
    g_object_unref(application_);
}

// SIGTERM and SIGINT are handled as events of the main loop, so they end the program through the
// normal shutdown, where the window state is saved.
int GtkShell::run(int argc, char** argv) {
    auto quit = [](gpointer app) -> gboolean {
        g_application_quit(G_APPLICATION(app));
        // Keeps the source, so a repeated signal takes the same path.
        return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGTERM, quit, application_);
    g_unix_signal_add(SIGINT, quit, application_);
    return g_application_run(G_APPLICATION(application_), argc, argv);
}

// Runs before activation, so automation_ is settled when create_main_window reads it. Returning -1
// lets startup go on; a value of zero or more would end the process with that exit status.
gint GtkShell::on_local_options(GApplication*, GVariantDict* options, gpointer self) {
    static_cast<GtkShell*>(self)->automation_ = g_variant_dict_contains(options, "automation");
    return -1;
}

void GtkShell::on_activate(GApplication*, gpointer self) {
    static_cast<GtkShell*>(self)->start_or_refocus();
}

// Keeps the links whose scheme is listed in the settings and then starts or refocuses as a plain
// launch would. A file path has the scheme "file" and is dropped unless that is listed. When the
// link itself starts the program, it is just stored, for current_deep_links to return; in a
// running program it is also emitted to the page.
void GtkShell::on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    if (shell->plugins_.deep_links) {
        std::vector<std::string> links;
        for (gint i = 0; i < count; ++i) {
            gchar* uri = g_file_get_uri(files[i]);
            // Gives null for text without a scheme, which the next test skips and g_free accepts.
            gchar* scheme = g_uri_parse_scheme(uri);
            const auto& schemes = shell->settings_.deep_link_schemes;
            if (scheme && std::find(schemes.begin(), schemes.end(), scheme) != schemes.end()) {
                links.emplace_back(uri);
            }
            g_free(scheme);
            g_free(uri);
        }
        if (!links.empty()) {
            // New links replace the earlier ones; an open without a matching link leaves those in
            // place.
            shell->deep_links_ = links;
            if (shell->started_) shell->emit("deep-link://new-url", links);
        }
    }
    shell->start_or_refocus();
}

void GtkShell::on_shutdown(GApplication*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // The state is saved before the plugin hook runs, and save_window_state itself checks that
    // there is still a window to read.
    shell->save_window_state();
    if (shell->plugins_.on_shutdown) shell->plugins_.on_shutdown();
}

// Both activate and open end here. The first call starts the program; later ones go to the
// second-launch hook, if single_instance is on and a hook is set.
void GtkShell::start_or_refocus() {
    if (started_) {
        if (plugins_.single_instance && plugins_.on_second_launch) {
            plugins_.on_second_launch(*this, {}, {});
        }
        return;
    }
    // Set before the work begins, so that another activation arriving during setup cannot build a
    // second window.
    started_ = true;
    create_main_window();
    // The handler is made once the window exists, and the setup hook runs after both, so it can
    // already use the window and the menu.
    handler_ = make_handler_ ? make_handler_(*this) : InvokeHandler{};
    if (setup_) {
        if (auto ready = setup_(*this); !ready) {
            // _Exit skips destructors, the shutdown signal and the flushing of streams, so the
            // message is flushed by hand first.
            std::fprintf(stderr, "Mirtolex console could not start: %s\n", ready.error().c_str());
            std::fflush(stderr);
            std::_Exit(101);
        }
    }
    // Only now, with the hook's menu bar set, so the window has it from its first frame.
    if (main_window_) (void)main_window_->show();
}

// Sends the web context's traffic through the given proxy and accepts the given certificate for
// the listed hosts. If the certificate cannot be parsed, the proxy stays set but no host gets an
// exception.
void GtkShell::apply_network_override(const NetworkOverride& route) {
    WebKitNetworkProxySettings* proxy =
        webkit_network_proxy_settings_new(route.proxy_uri.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(context_), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
        proxy);
    webkit_network_proxy_settings_free(proxy);
    GError* error = nullptr;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_pem(route.certificate_pem.c_str(), -1, &error);
    if (!certificate) {
        std::fprintf(stderr, "The test certificate is unreadable: %s\n", error->message);
        g_error_free(error);
        return;
    }
    for (const auto& host : route.hosts)
        webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host.c_str());
    g_object_unref(certificate);
}

// The context is fully set up before the window is made from it: storage, scheme, downloads,
// permissions, proxy and certificates must be in place when the web view starts to load.
void GtkShell::create_main_window() {
    // The page's storage sits in this build's own folders, so the flavours never share it.
    const std::string data = settings_.website_data_folder.string();
    const std::string cache = settings_.website_cache_folder.string();
    // An empty folder setting is passed as null, which leaves WebKit its default directory.
    WebKitWebsiteDataManager* website_data = webkit_website_data_manager_new(
        "base-data-directory", data.empty() ? nullptr : data.c_str(), "base-cache-directory",
        cache.empty() ? nullptr : cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(website_data);
    g_object_unref(website_data);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    const std::string scheme(app_scheme);
    // As a secure scheme the page is not treated as an insecure origin, and as a CORS-enabled one
    // it can be the target of cross-origin requests subject to the usual checks.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), on_scheme_request, this,
                                           nullptr);
    save_page_downloads(context_);
    keep_notification_permission(context_, settings_.application_id);
    if (settings_.network_override) apply_network_override(*settings_.network_override);
    // A certificate that cannot be parsed is reported and skipped; the others still apply, each
    // for its own host.
    for (const auto& trusted : settings_.trusted_test_certificates) {
        GError* error = nullptr;
        GTlsCertificate* certificate =
            g_tls_certificate_new_from_pem(trusted.pem.c_str(), -1, &error);
        if (!certificate) {
            std::fprintf(stderr, "test certificate for %s refused: %s\n", trusted.host.c_str(),
                         error ? error->message : "unknown");
            g_clear_error(&error);
            continue;
        }
        webkit_web_context_allow_tls_certificate_for_host(context_, certificate,
                                                          trusted.host.c_str());
        g_object_unref(certificate);
    }
    if (automation_) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    if (settings_.main_window.dark_theme) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE,
                     nullptr);
    }

    MainWindowOptions options;
    options.settings = settings_.main_window;
    options.automation = automation_;
    // The script carries the launch key into the page, which has to send it back with its calls.
    // The system version is left empty unless the os_info plugin is on.
    options.bridge_script =
        bridge_script(launch_key_, bridge::platform_name(), plugins_.os_info ? os_version() : "");
    if (plugins_.window_state) {
        if (auto file = WindowStateFile::standard_path(settings_.application_id)) {
            options.saved_state = WindowStateFile(*file).load(settings_.main_window.label);
        }
    }
    // The callback saves the state when the window goes, as a later shutdown may find no web view
    // to read it from.
    main_window_ = std::make_unique<GtkMainWindow>(application_, context_, options,
                                                   [this](GtkMainWindow&) { save_window_state(); });
    // Activation comes after the application has registered, so its bus connection is available by
    // now if there is a session bus.
    notifications_ = std::make_unique<FreedesktopNotifications>(
        g_application_get_dbus_connection(G_APPLICATION(application_)), settings_.product_name,
        settings_.application_id);
    show_page_notifications(main_window_->web_view(), settings_.application_id, *notifications_,
                            [this](const std::string& activation_token) {
                                // A notification can outlive the window; a click on it then does
                                // nothing.
                                if (window(settings_.main_window.label) == nullptr) return;
                                (void)main_window_->unminimize();
                                (void)main_window_->show();
                                (void)main_window_->focus_for_user(activation_token);
                            });

    WebKitUserContentManager* manager = main_window_->content_manager();
    // The null world name means the page's own script world. The page posts to the handler "mzx"
    // and gets a promise for the reply.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "mzx", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received", G_CALLBACK(on_script_message),
                     this);
}

// Called when the window goes, at shutdown and before a restart. It does nothing without the
// plugin, a live web view or a standard path, and a failed write is logged without stopping the
// caller.
void GtkShell::save_window_state() {
    if (!plugins_.window_state || !main_window_ || main_window_->web_view() == nullptr) return;
    auto file = WindowStateFile::standard_path(settings_.application_id);
    if (!file) return;
    if (!WindowStateFile(*file).save(settings_.main_window.label, main_window_->current_state())) {
        logger::warn(log_target, "The window state could not be saved.");
    }
}

// There is one window, known by the label in the settings. The result is null for another label
// and when the web view is gone, so callers must test it at each use.
WindowHandle* GtkShell::window(std::string_view label) {
    if (label != settings_.main_window.label || !main_window_ || !main_window_->web_view()) {
        return nullptr;
    }
    return main_window_.get();
}

// The launcher entry is addressed by its desktop file: the id "org.example.App" gives
// "org.example.App.desktop".
void GtkShell::set_badge_count(std::optional<std::int64_t> count) {
    send_unity_badge(g_application_get_dbus_connection(G_APPLICATION(application_)),
                     settings_.application_id + ".desktop", count);
}

std::optional<std::vector<std::string>> GtkShell::current_deep_links() const { return deep_links_; }

// The event reaches the page as a script to evaluate; without a window it is dropped, not queued.
// This function does not switch threads itself, so work from elsewhere goes through
// run_on_main_thread.
void GtkShell::emit(std::string_view event, const nlohmann::json& payload) {
    if (auto* main = window(settings_.main_window.label)) {
        main->evaluate_script(shell_event_script(event, payload));
    }
}

void GtkShell::run_on_main_thread(std::function<void()> work) { on_main_thread(std::move(work)); }

namespace {

// The session bus's own name calls; `call` is "RequestName" or "ReleaseName".
std::expected<void, std::string> bus_name_call(GDBusConnection* bus, const char* call,
                                               GVariant* parameters) {
    GError* error = nullptr;
    // Blocks for up to 5000 milliseconds. The call consumes the floating parameters, so callers
    // have nothing to free, and success means that the bus answered.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", call,
        parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) {
        std::string why = error ? error->message : "no answer";
        if (error) g_error_free(error);
        return std::unexpected(why);
    }
    g_variant_unref(reply);
    return {};
}

}  // namespace

// Replaces this process with the given executable, so it returns just on failure, with the reason
// as text. The name is given up first, then the state is saved, then the new image is started.
std::string GtkShell::restart(const std::string& executable,
                              const std::vector<std::string>& arguments) {
    const char* name = settings_.application_id.c_str();
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
    // The new process must find the name free, or it would hand its launch to this one.
    if (bus != nullptr && plugins_.single_instance) {
        if (auto released = bus_name_call(bus, "ReleaseName", g_variant_new("(s)", name));
            !released)
            return "the single-instance name could not be released: " + released.error();
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    // A successful execv ends this program without the shutdown signal, so the state has to be
    // saved here.
    save_window_state();
    // execv wants a null-terminated array of mutable pointers. They borrow from executable and
    // arguments, which stay alive for the call, and the first entry is the program's own path.
    std::vector<char*> argv{const_cast<char*>(executable.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(executable.c_str(), argv.data());
    // Read at once, before another call can overwrite errno.
    const std::string why = std::strerror(errno);
    // This process goes on running, so it asks for its name back and later launches can find it
    // again.
    if (bus != nullptr && plugins_.single_instance)
        (void)bus_name_call(bus, "RequestName", g_variant_new("(su)", name, 4u));
    return "the installed version could not be started: " + why;
}

std::expected<Menu, std::string> GtkShell::default_menu() {
    return default_gtk_menu(settings_.product_name);
}

std::expected<void, std::string> GtkShell::set_application_menu(const Menu& menu,
                                                                MenuHandler handler) {
    // Created at the first call and then reused, so that install can remove what the earlier menu
    // registered. The lambda looks the window up at each use and gives null once its web view is
    // gone.
    if (!menu_bar_) {
        menu_bar_ = std::make_unique<GtkMenuBar>(
            application_, MenuBarContext{*this, settings_.product_name, settings_.version, [this] {
                                             return main_window_ && main_window_->web_view()
                                                        ? main_window_.get()
                                                        : nullptr;
                                         }});
    }
    return menu_bar_->install(menu, std::move(handler));
}

// Being the right web view is not enough, since a view can move to another origin; the page it
// shows now is checked as well, at each call.
bool GtkShell::from_our_page(WebKitWebView* view) const {
    return main_window_ && view != nullptr && view == main_window_->web_view() &&
           main_window_->shows_app_origin();
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // Pages and calls both pass this gate: the address must be of the app's origin and the request
    // must come from the main web view. The launch key is not asked for here; serve_ipc does that
    // for calls.
    if (uri == nullptr || !is_app_origin(uri) || !shell->main_window_ ||
        webkit_uri_scheme_request_get_web_view(request) != shell->main_window_->web_view()) {
        finish(request, 403, "text/plain", std::string("Forbidden"));
        return;
    }
    // A missing or empty path counts as the root page.
    std::string path = raw_path && *raw_path ? raw_path : "/";
    if (path.starts_with(ipc_path_prefix)) {
        shell->serve_ipc(request, path);
    } else {
        shell->serve_page(request, path);
    }
}

// A request without a method is treated as a GET. The answer is 404 both when no page source is
// set and when it has nothing for the path.
void GtkShell::serve_page(WebKitURISchemeRequest* request, const std::string& path) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) != "GET" && std::string_view(method) != "HEAD") {
        finish(request, 405, "text/plain", std::string("Method Not Allowed"));
        return;
    }
    auto resource = settings_.pages ? settings_.pages(path) : std::nullopt;
    if (!resource) {
        finish(request, 404, "text/plain", std::string("Not Found"));
        return;
    }
    finish(request, 200, resource->content_type, std::move(resource->body),
           resource->content_security_policy);
}

// A call with a byte body: POST /__mzx/ipc/<command>, the key in its header.
void GtkShell::serve_ipc(WebKitURISchemeRequest* request, const std::string& path) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // Unlike in serve_page, a missing method is refused.
    if (!method || std::string_view(method) != "POST") {
        finish(request, 405, "text/plain", std::string("Method Not Allowed"));
        return;
    }
    invoke::InvokeRequest call;
    std::string key;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            // Header names ignore case, so they are folded before the lookup of the key and of
            // content-length. The key is kept out of call.headers, so the handler does not receive
            // it there; of a repeated header the last value stays.
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (lower == key_header) {
                key = value;
            } else {
                call.headers[lower] = value;
            }
        }
    }
    // Checked before the command is decoded and the body is read, so a refused call neither fills
    // a buffer nor reaches the handler.
    if (!same_secret(key, launch_key_) ||
        !from_our_page(webkit_uri_scheme_request_get_web_view(request))) {
        finish(request, 403, "text/plain", std::string("Forbidden"));
        return;
    }
    // The rest of the path is the command, percent-decoded: "save%5Ffile" becomes "save_file". A
    // malformed escape gives null and so an empty command.
    gchar* name = g_uri_unescape_string(path.c_str() + ipc_path_prefix.size(), nullptr);
    call.command = name ? name : "";
    g_free(name);

    invoke::RawBytes body;
    // The announced length just sizes the buffer in advance and is capped at 64 MiB (67108864
    // bytes). An announced 10 GB reserves no more than that, text without a number reserves
    // nothing, and the body still grows by what is really read.
    if (auto length = call.headers.find("content-length"); length != call.headers.end()) {
        body.reserve(std::min<std::size_t>(std::strtoull(length->second.c_str(), nullptr, 10),
                                           std::size_t{64} << 20));
    }
    // The caller owns this stream, hence the release after the loop. It is read in pieces of up to
    // 64 KiB.
    if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
        guint8 buffer[64 * 1024];
        gssize got = 0;
        while ((got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
            body.insert(body.end(), buffer, buffer + got);
        }
        g_object_unref(stream);
    }
    call.payload = std::move(body);

    // The answer may come long after this function has returned, so the request is kept alive
    // until then. The reference is dropped after finish, which means the handler has to call back
    // exactly once.
    g_object_ref(request);
    handler_(std::move(call), [request](invoke::CommandResult result) {
        // The lambda is mutable so that the error text or the bytes can be moved into the
        // response. Errors go out as 400 with their text, bytes as a binary body and other results
        // as JSON.
        on_main_thread([request, result = std::move(result)]() mutable {
            if (!result) {
                finish(request, 400, "text/plain; charset=utf-8", std::move(result.error()));
            } else if (auto* bytes = std::get_if<invoke::RawBytes>(&*result)) {
                finish(request, 200, "application/octet-stream", std::move(*bytes));
            } else {
                finish(request, 200, "application/json",
                       std::get<invoke::ReplyJson>(*result).dump());
            }
            g_object_unref(request);
        });
    });
}

// A JSON call: one JSON text {key, cmd, args, headers}, answered with a JSON text the bridge
// script reads.
gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // TRUE tells WebKit that the message has been dealt with. The refusals below share one text,
    // whatever check failed.
    auto refuse = [reply](const char* text) {
        webkit_script_message_reply_return_error_message(reply, text);
        return TRUE;
    };
    // The message manager belongs to the main window's view, so what counts here is whether that
    // view still shows the app's origin.
    if (!shell->main_window_ || !shell->from_our_page(shell->main_window_->web_view())) {
        return refuse("Forbidden");
    }
    // Without this test, jsc_value_to_string would turn an object or a number into text and let it
    // through to the parser.
    if (!jsc_value_is_string(message)) return refuse("Forbidden");
    gchar* text = jsc_value_to_string(message);
    auto request = read_script_call(text ? text : "", shell->launch_key_);
    g_free(text);
    if (!request) return refuse("Forbidden");

    // Both the reply and the script context must last until the answer, since the returned value
    // has to be created in that context. The references are dropped once the answer is sent.
    JSCContext* context = jsc_value_get_context(message);
    g_object_ref(context);
    webkit_script_message_reply_ref(reply);
    shell->handler_(std::move(*request), [reply, context](invoke::CommandResult result) {
        on_main_thread([reply, context, result = std::move(result)] {
            // The answer holds one of three keys: "err", "bytes" or "ok". The bytes 1, 2, 3 go out
            // as {"bytes":"AQID"}. An error is sent as an ordinary value too, so the page's
            // promise resolves and the script has to look at the key.
            invoke::ReplyJson answer;
            if (!result) {
                answer = {{"err", result.error()}};
            } else if (auto* bytes = std::get_if<invoke::RawBytes>(&*result)) {
                answer = {{"bytes", base64(*bytes)}};
            } else {
                answer = {{"ok", std::move(std::get<invoke::ReplyJson>(*result))}};
            }
            // Invalid UTF-8 is replaced instead of raising an exception, which would leave the
            // page's promise without an answer.
            const std::string text =
                answer.dump(-1, ' ', false, invoke::ReplyJson::error_handler_t::replace);
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    });
    return TRUE;
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // The name is what the driver's session is told about the application. The session keeps its
    // own reference to the info.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell->settings_.product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), self);
}

// The automation session drives window "main" itself; no other web view is ever made.
WebKitWebView* GtkShell::on_automation_web_view(WebKitAutomationSession*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    // The view was created with the same automation_ flag that enabled the session. Without a
    // window the result is null and the session gets no view.
    return shell->main_window_ ? shell->main_window_->web_view() : nullptr;
}

}  // namespace mirtolex_console::platform::linux_gtk

namespace mirtolex_console::platform {

std::expected<int, std::string> ShellBuilder::run(ShellSettings settings, int argc, char** argv) {
    // Launchers match the window to its desktop entry by these (WM_CLASS, the entry's
    // StartupWMClass), and the entry is named by the bundle identifier.
    const bool named = !settings.application_id.empty();
    // Set before GTK starts, because GTK takes the program name from here.
    if (named) g_set_prgname(settings.application_id.c_str());
    // Unlike gtk_init, this reports a missing display to the caller instead of ending the process.
    if (!gtk_init_check(&argc, &argv)) return std::unexpected("no display to open the window on");
    // By default GDK forms the class from the program name with its first letter in upper case,
    // which would no longer equal an id such as "org.example.App".
    if (named) gdk_set_program_class(settings.application_id.c_str());
    // The shell lives on this stack frame for the whole loop, so its destructor runs after the
    // application has shut down and before the exit code is returned.
    linux_gtk::GtkShell shell(std::move(settings), plugins_, setup_, make_handler_);
    return shell.run(argc, argv);
}

}  // namespace mirtolex_console::platform
