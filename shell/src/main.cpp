/*
 * Starts the desktop shell: sets up the process, registers callbacks on a shell builder, builds
 * the configuration and runs the builder until the shell ends. The callbacks refer to locals of
 * main, some of them still empty at registration, so those locals have to exist before the builder
 * and be filled before use. A page's call goes from the invoke handler to the router, which is
 * built on the dispatcher, which in turn is given the command table and the runtime. Failures to
 * build the configuration or run the shell end the process with one message.
 */
#include <curl/curl.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app_setup/app_setup.h"
#include "bootstrap/macos.h"
#include "bridge/bridge_router.h"
#include "config/app_config.h"
#include "config/app_paths.h"
#include "config/asset_table.h"
#include "config/flavour.h"
#include "diagnostics/thread_identity.h"
#include "dispatch/command_table.h"
#include "logger/logger.h"
#include "platform/keychain.h"
#include "platform/shell.h"
#include "shell_variant.h"

namespace mirtolex_console {

namespace {

constexpr std::size_t config_stack_bytes = 8 * 1024 * 1024;

// Ends the process with status 101. exit does not unwind the stack, so destructors of the callers'
// locals do not run; objects with static storage are still destroyed.
[[noreturn]] void stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

// The generated configuration is one very large routine: it gets a thread with an 8 MiB stack.
config::AppConfig build_config_on_large_stack() {
    // Lives on the caller's stack and is shared with the new thread without a lock: the thread
    // writes it, and the caller reads it only after the join. An empty `result` means the thread
    // ended without storing anything.
    struct Work {
        std::optional<std::expected<config::AppConfig, std::string>> result;
    } work;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, config_stack_bytes);
    pthread_t thread;
    int created = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            diagnostics::prepare_current_thread("config");
            static_cast<Work*>(data)->result = config::build_app_config();
            return nullptr;
        },
        &work);
    pthread_attr_destroy(&attributes);
    // Has to come before the join, since `thread` holds no valid id when creation failed.
    if (created != 0) stop("unable to create thread with 8MiB stack");
    pthread_join(thread, nullptr);
    // Two layers are checked: whether the thread left a result at all, then whether that result is
    // a configuration or an error.
    if (!work.result || !*work.result) {
        stop("The generated configuration failed during creation: " +
             (work.result ? work.result->error() : std::string("no result")));
    }
    return std::move(**work.result);
}

platform::ShellSettings shell_settings(const config::AppConfig& app) {
    const config::MainWindowConfig& window = app.main_window;
    platform::ShellSettings settings;
    settings.application_id = app.bundle_identifier;
    settings.product_name = app.product_name;
    settings.version = app.version;
    settings.deep_link_schemes = app.deep_link_schemes;
    settings.main_window = {.label = window.label,
                            .title = window.title,
                            .page = window.page,
                            .width = window.width,
                            .height = window.height,
                            .min_width = window.min_width,
                            .min_height = window.min_height,
                            .centered = window.centered,
                            .resizable = window.resizable,
                            .dark_theme = window.dark_theme};
    const config::AssetTable& assets = config::AssetTable::embedded();
    // Called later for each page path, and it holds `app` by reference, so the configuration
    // passed in must outlive the settings. The one in main does, as it lives until after the run.
    settings.pages = [&app,
                      &assets](std::string_view path) -> std::optional<platform::PageResource> {
        auto body = assets.read(path);
        // An unknown path gives nothing, which leaves the answer for a missing page to the shell.
        if (!body) return std::nullopt;
        platform::PageResource resource{
            std::move(*body), std::string(config::content_type_for_path(path)), std::nullopt};
        // Only documents carry a policy: "index.html" gets one, a script or style sheet is
        // returned without.
        if (path.ends_with(".html"))
            resource.content_security_policy = csp_for_html(app, assets, path);
        return resource;
    };
    settings.network_override = platform::test_network_override();
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    diagnostics::prepare_current_thread("main");
    // The process-wide TLS provider; a second initialisation is harmless.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    bootstrap::macos::disable_macos_autofill_heuristics();

    static const dispatch::CommandTable commands = dispatch::app_command_table();
    // Declared before the dispatcher and the router, so it is destroyed after both; the dispatcher
    // is handed this runtime.
    dispatch::AsyncRuntime runtime(dispatch::AsyncRuntime::default_worker_threads(),
                                   dispatch::AsyncRuntime::default_blocking_threads);
    std::optional<dispatch::Dispatcher> dispatcher;
    std::optional<bridge::BridgeRouter> router;
    // Empty until just before the run. The invoke handler below captures it by reference and so
    // sees the finished configuration, but nothing may read it earlier.
    config::AppConfig app;

    platform::ShellBuilder builder;
    builder.single_instance(app_setup::on_second_launch)
        .logging([] {
            // Without a log folder records stay on standard error; the setup hook then fails.
            if (auto folder = config::application_log_folder(config::flavour().bundle_identifier)) {
                logger::init(logger::Level::Info, *folder);
            }
        })
        .window_state()
        .deep_links()
        // The URL opener and the updater register here when they land.
        .os_info();
    // The Linux shell keeps the page's secrets in the Secret Service.
    const std::unique_ptr<platform::Keychain> keychain = platform::make_system_keychain();
    builder
        .setup([&keychain](platform::AppHandle& handle) {
            return app_setup::configure_app(handle, *keychain);
        })
        // A keychain call may wait on a prompt nobody answers: end it, then let the secret
        // commands behind it finish before their state goes.
        .on_shutdown([&keychain, &runtime] {
            keychain->close();
            runtime.drain_serial();
        })
        .invoke_handler([&](platform::AppHandle& handle) -> platform::InvokeHandler {
            // Built here because both need the application handle, which does not exist sooner.
            // The dispatcher comes first, as the router takes a reference to it.
            dispatcher.emplace(commands, handle.state(), runtime);
            router.emplace(app.capability, *dispatcher, handle);
            // Refers to main's own `router`, not to anything local to the outer callback, so it
            // stays valid after that callback returns.
            return [&router](dispatch::InvokeRequest request, dispatch::Responder respond) {
                router->route(std::move(request), std::move(respond));
            };
        });

    // Must precede the next line, which reads the settings out of `app`. Assigning into the
    // existing object keeps the references taken above valid.
    app = build_config_on_large_stack();
    auto status = builder.run(shell_variant_settings(shell_settings(app)), argc, argv);
    if (!status) stop("error while running Mirtolex console: " + status.error());
    // On success the shell's own status becomes the exit status.
    return *status;
}

}  // namespace mirtolex_console

// Inside a namespace `main` is an ordinary function, so the program's entry point has to be this
// global one.
int main(int argc, char** argv) { return mirtolex_console::main(argc, argv); }
