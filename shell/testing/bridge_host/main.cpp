// The bridge host: the shell's command side without its window, for tests that drive the
// product's page in another browser. It takes its paths and settings from the environment as
// the shell does, keeps secrets in the real keyring and serves the page's calls on 127.0.0.1
// (bridge_server.h). Its first line on standard output is {"url","token"}. Never shipped.
#include <curl/curl.h>
#include <pthread.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app_setup/app_setup.h"
#include "bridge/bridge_router.h"
#include "bridge/plugin_commands.h"
#include "bridge_server.h"
#include "config/app_config.h"
#include "config/app_paths.h"
#include "config/flavour.h"
#include "diagnostics/thread_identity.h"
#include "dispatch/command_table.h"
#include "headless_app.h"
#include "logger/logger.h"
#include "platform/keychain.h"
#include "platform/page_script.h"
#include "platform/shell.h"

namespace mirtolex_console::bridge_host {

namespace {

constexpr std::size_t config_stack_bytes = 8 * 1024 * 1024;

[[noreturn]] void stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

// The generated configuration is one very large routine: it gets a thread with an 8 MiB stack.
config::AppConfig build_config_on_large_stack() {
    struct Work {
        std::optional<std::expected<config::AppConfig, std::string>> result;
    } work;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, config_stack_bytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            diagnostics::prepare_current_thread("config");
            static_cast<Work*>(data)->result = config::build_app_config();
            return nullptr;
        },
        &work);
    pthread_attr_destroy(&attributes);
    if (created != 0) stop("unable to create thread with 8MiB stack");
    pthread_join(thread, nullptr);
    if (!work.result || !*work.result) {
        stop("The generated configuration failed during creation: " +
             (work.result ? work.result->error() : std::string("no result")));
    }
    return std::move(**work.result);
}

// The OS version the shell's bridge script tells the page.
std::string os_version() {
    if (gchar* version = g_get_os_info(G_OS_INFO_KEY_VERSION_ID)) {
        std::string text = version;
        g_free(version);
        return text;
    }
    struct utsname name {};
    return ::uname(&name) == 0 ? name.release : "";
}

nlohmann::json network_route() {
    const auto route = platform::test_network_override();
    if (!route) return nullptr;
    return {{"proxy", route->proxy_uri}, {"hosts", route->hosts}};
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output carries the one announcement line; the log's console records, which the
    // shell writes there, go to standard error instead.
    const int announcement = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    diagnostics::prepare_current_thread("main");
    curl_global_init(CURL_GLOBAL_DEFAULT);

    static const dispatch::CommandTable commands = dispatch::app_command_table();
    dispatch::AsyncRuntime runtime(dispatch::AsyncRuntime::default_worker_threads(),
                                   dispatch::AsyncRuntime::default_blocking_threads);
    std::optional<dispatch::Dispatcher> dispatcher;
    std::optional<bridge::BridgeRouter> router;
    std::unique_ptr<BridgeServer> server;

    // Without a log folder records stay on standard error; the setup hook then fails.
    if (auto folder = config::application_log_folder(config::flavour().bundle_identifier)) {
        logger::init(logger::Level::Info, *folder);
    }
    const std::unique_ptr<platform::Keychain> keychain = platform::make_system_keychain();
    const config::AppConfig app = build_config_on_large_stack();

    auto start = [&](HeadlessApp& handle) -> std::expected<void, std::string> {
        dispatcher.emplace(commands, handle.state(), runtime);
        router.emplace(app.capability, *dispatcher, handle);
        if (auto ready = app_setup::configure_app(handle, *keychain); !ready)
            return std::unexpected(ready.error());
        const std::string launch_key = random_secret();
        auto started = BridgeServer::start(
            {.handler =
                 [&router](invoke::InvokeRequest request, invoke::Responder respond) {
                     router->route(std::move(request), std::move(respond));
                 },
             .launch_key = launch_key,
             .page_script =
                 platform::bridge_script(launch_key, bridge::platform_name(), os_version()),
             .network = network_route()},
            handle);
        if (!started) return std::unexpected(started.error());
        server = std::move(*started);
        handle.main_window().set_sink([&server](const std::string& script) {
            if (server) server->push_script(script);
        });
        const nlohmann::json line = {{"url", "http://127.0.0.1:" + std::to_string(server->port())},
                                     {"token", server->token()}};
        const std::string text = line.dump() + "\n";
        if (::write(announcement, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return std::unexpected("the address could not be announced");
        ::close(announcement);
        return {};
    };
    // A second launch hands its links to the first instance and announces nothing.
    HeadlessApp host({app.bundle_identifier, app.product_name, app.deep_link_schemes}, start,
                     [](HeadlessApp& handle) { app_setup::on_second_launch(handle, {}, {}); });
    const int status = host.run(argc, argv);
    server.reset();
    return status;
}

}  // namespace mirtolex_console::bridge_host

int main(int argc, char** argv) { return mirtolex_console::bridge_host::main(argc, argv); }
