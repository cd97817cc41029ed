/*
 * Finds, installs and announces newer versions, from a background loop and on request. `start`
 * registers the shared states that the other functions look up in the app, so it must come first.
 * Both kinds of check go through `check`, which holds `CheckLock` while `stage` drives the
 * plug-in, then records the installed version in `StagedUpdate`; after that, checks answer from
 * the record without a plug-in. Progress and results reach the page as DOM events, run as script
 * in the main window on the main thread. On shutdown `UpdaterThreads` sets the stop flag and joins
 * every worker.
 */
#include "updater/updater.h"

#include <nlohmann/json.hpp>
#include <thread>

#include "logger/logger.h"

namespace mirtolex_console::updater {

namespace {

constexpr std::string_view status_event = "mzx:update-status";
constexpr std::string_view ready_event = "mzx:update-ready";

// A JSON string literal in ASCII: quotes, backslashes and control characters escaped, and no
// line separator left to end the script line.
std::string json_string(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

std::string_view state_name(UpdateStatus::State state) {
    switch (state) {
        case UpdateStatus::State::Checking:
            return "checking";
        case UpdateStatus::State::Downloading:
            return "downloading";
        case UpdateStatus::State::Current:
            return "current";
        case UpdateStatus::State::Failed:
            return "failed";
        case UpdateStatus::State::Unavailable:
            return "unavailable";
    }
    return "failed";
}

// The script is built on the calling thread, so the views need not outlive the call. The window is
// looked up only when the task runs on the main thread, and without one the event is dropped.
void dispatch_event(platform::AppHandle& app, std::string_view name, std::string_view detail) {
    app.run_on_main_thread([&app, line = event_script(name, detail)] {
        if (platform::WindowHandle* main = app.window("main")) main->evaluate_script(line);
    });
}

void report_failure(const std::string& error) {
    logger::warn(kLogTarget, "update check failed: " + error);
}

// Tells the page nothing until a version is installed; failures go to the log only. Finding
// nothing and failing both lead to another try after the interval, while a staged version ends the
// loop.
void background_checks(platform::AppHandle& app, UpdaterThreads& threads) {
    const auto* setup = app.state().find<UpdaterSetup>();
    for (;;) {
        auto found = check(app, {}, threads.stop_flag());
        // Tested before the result is used, because a transfer aborted by the stop flag comes back
        // as an error and would be logged as a failed check.
        if (threads.stopping()) return;
        if (found && *found) {
            announce(app, **found);
            return;
        }
        if (!found) report_failure(found.error());
        if (!threads.wait(setup->retry_interval)) return;
    }
}

// Reports how a check ends to the page; `check_now` has already sent the checking status. If
// another check staged a version while this one waited for the lock, it goes straight to the ready
// event with no downloading status.
void on_demand_check(platform::AppHandle& app, const UpdaterThreads& threads) {
    auto found = check(
        app,
        [&app](const std::string& version) {
            tell(app, {UpdateStatus::State::Downloading, version});
        },
        threads.stop_flag());
    if (threads.stopping()) return;
    if (!found) {
        report_failure(found.error());
        tell(app, {UpdateStatus::State::Failed, std::nullopt});
    } else if (*found) {
        announce(app, **found);
    } else {
        tell(app,
             {UpdateStatus::State::Current, app.state().find<UpdaterSetup>()->package_version});
    }
}

}  // namespace

UpdaterThreads::~UpdaterThreads() {
    {
        // The flag is set under the mutex that `wait` holds while testing it. Otherwise it could
        // change between that test and the sleep, the notification would be missed, and joining
        // could take a whole retry interval.
        std::scoped_lock lock(mutex_);
        stop_->store(true);
    }
    wake_.notify_all();
    // The mutex is free again here, since a worker leaving `wait` has to take it. The list no
    // longer changes, because `run` refuses work once the flag is set.
    for (Worker& worker : workers_) worker.thread.join();
}

void UpdaterThreads::run(std::function<void()> work) {
    // Held from the test of the flag to the new entry, so no worker can be added after the
    // destructor has begun to join.
    std::scoped_lock lock(mutex_);
    if (stop_->load()) return;  // the list is being joined
    // Each "Check for updates" adds a thread: those that have ended are joined here, not kept.
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.done->load()) return false;
        // The flag is the last thing a worker sets, so this join does not wait for any work.
        worker.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread and its list entry share the `done` flag, so it stays valid whichever of them
    // lets go first.
    std::thread thread([work = std::move(work), done] {
        work();
        done->store(true);
    });
    workers_.push_back({std::move(thread), std::move(done)});
}

bool UpdaterThreads::wait(std::chrono::seconds interval) {
    std::unique_lock lock(mutex_);
    // `wait_for` gives the predicate's value, so the result is true when the whole interval passed
    // and false as soon as stopping is set. The predicate also absorbs spurious wake-ups.
    return !wake_.wait_for(lock, interval, [this] { return stop_->load(); });
}

std::optional<std::string> StagedUpdate::get() const {
    std::scoped_lock lock(mutex_);
    return version_;
}

void StagedUpdate::set(std::string version) {
    std::scoped_lock lock(mutex_);
    version_ = std::move(version);
}

std::string UpdateStatus::to_json() const {
    std::string json = "{\"state\":" + json_string(state_name(state));
    // Without a version the key is left out, not written as null.
    if (version) json += ",\"version\":" + json_string(*version);
    return json + "}";
}

std::string event_script(std::string_view name, std::string_view detail_json) {
    // Only the name is quoted here; the detail is inserted as it stands and must already be valid
    // JSON.
    return "window.dispatchEvent(new CustomEvent(" + json_string(name) +
           ", { detail: " + std::string(detail_json) + " }))";
}

bool is_self_updating(std::string_view identifier) {
    return identifier == "io.mirtolex.console" || identifier == "io.mirtolex.console.staging";
}

void start(platform::AppHandle& app, UpdaterSetup setup) {
    app.state().manage<StagedUpdate>();
    app.state().manage<CheckLock>();
    // Worked out before the setup is moved into the managed state, which leaves `setup.identifier`
    // unusable.
    const bool updates = is_self_updating(setup.identifier);
    app.state().manage<UpdaterSetup>(std::move(setup));
    auto& threads = app.state().manage<UpdaterThreads>();
    // Started last, as the new thread looks up the other states straight away. Its references stay
    // valid because the destructor of `UpdaterThreads` joins it.
    if (updates) threads.run([&app, &threads] { background_checks(app, threads); });
}

void check_now(platform::AppHandle& app) {
    const auto* setup = app.state().find<UpdaterSetup>();
    const auto* staged = app.state().find<StagedUpdate>();
    auto* threads = app.state().find<UpdaterThreads>();
    if (setup == nullptr || staged == nullptr || threads == nullptr) return;
    if (!is_self_updating(setup->identifier)) {
        tell(app, {UpdateStatus::State::Unavailable, std::nullopt});
        return;
    }
    // Reads the staged version without taking `CheckLock`, so the caller is not held up by a check
    // in progress.
    if (auto version = staged->get()) {
        announce(app, *version);
        return;
    }
    // Sent before the worker starts, so it is queued ahead of whatever that worker reports.
    tell(app, {UpdateStatus::State::Checking, std::nullopt});
    threads->run([&app, threads] { on_demand_check(app, *threads); });
}

std::expected<std::optional<std::string>, std::string> check(platform::AppHandle& app,
                                                             const Notify& notify, StopFlag stop) {
    auto* lock = app.state().find<CheckLock>();
    auto* staged = app.state().find<StagedUpdate>();
    if (lock == nullptr || staged == nullptr) return std::unexpected("the updater is not started");
    std::scoped_lock held(lock->mutex);
    // Looked up again once the lock is held: a check that waited behind a successful one returns
    // its version and does not download it again.
    if (auto version = staged->get()) return version;
    auto found = stage(app, notify, std::move(stop));
    // Recorded while the lock is held, so a check queued behind this one finds it.
    if (found && *found) staged->set(**found);
    return found;
}

std::expected<std::optional<std::string>, std::string> stage(platform::AppHandle& app,
                                                             const Notify& notify, StopFlag stop) {
    const auto* setup = app.state().find<UpdaterSetup>();
    if (setup == nullptr || !setup->make_plugin)
        return std::unexpected("the updater is not started");
    // The plug-in lives for this pass only, so a retry begins with a new one.
    auto plugin = setup->make_plugin(std::move(stop));
    if (!plugin) return std::unexpected(plugin.error());
    auto update = (*plugin)->check();
    if (!update) return std::unexpected(update.error());
    if (!*update) return std::nullopt;
    const std::string version = (*update)->version;
    logger::info(kLogTarget, "installing update " + version);
    // Called once a newer version is known and before its download, so it is not called when there
    // is nothing to install.
    if (notify) notify(version);
    auto package = (*plugin)->download(**update);
    if (!package) return std::unexpected(package.error());
    if (auto installed = (*plugin)->install(std::move(*package)); !installed)
        return std::unexpected(installed.error());
    // Reached only after the installation succeeded, so a version returned from here is ready for
    // the next start.
    return version;
}

void tell(platform::AppHandle& app, const UpdateStatus& status) {
    dispatch_event(app, status_event, status.to_json());
}

void announce(platform::AppHandle& app, const std::string& version) {
    // The detail of this event is a bare JSON string, not an object as in the status event.
    dispatch_event(app, ready_event, json_string(version));
}

std::expected<std::optional<std::string>, std::string> update_staged(const StagedUpdate& staged) {
    return staged.get();
}

std::expected<std::nullptr_t, std::string> restart_to_update(const StagedUpdate& staged,
                                                             CheckLock& lock,
                                                             const UpdaterSetup& setup) {
    // Tested before the lock is taken, so a running check does not delay the answer. A staged
    // version is never cleared, so it still holds after the wait below.
    if (!staged.get()) return nullptr;
    // Keeps the process from being replaced while a check is in the middle of an installation.
    std::scoped_lock held(lock.mutex);
    // A successful restart does not return, so the lines after this run only when it failed or no
    // callback was set.
    const std::string why = setup.restart ? setup.restart() : "no restart is available";
    logger::warn(kLogTarget, "restart to update failed: " + why);
    return nullptr;
}

}  // namespace mirtolex_console::updater
