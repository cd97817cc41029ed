#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/app_handle.h"
#include "updater/update_plugin.h"

namespace mirtolex_console::updater {

inline constexpr std::string_view kLogTarget = "mirtolex_console::updater";

// The version this process has downloaded and installed; set once, never cleared.
class StagedUpdate {
  public:
    std::optional<std::string> get() const;
    void set(std::string version);

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> version_;
};

// Held for the whole of one check, download and installation included: checks run one at a
// time.
struct CheckLock {
    std::mutex mutex;
};

// The updater's own threads: the background loop and each on-demand check. It goes with the
// managed state, before the states it was registered after: it stops what is running (a transfer
// in progress is aborted) and waits for every thread, so none outlives the app it uses.
class UpdaterThreads {
  public:
    UpdaterThreads() = default;
    UpdaterThreads(const UpdaterThreads&) = delete;
    UpdaterThreads& operator=(const UpdaterThreads&) = delete;
    ~UpdaterThreads();

    void run(std::function<void()> work);
    // Waits up to `interval`; false once the updater is stopping.
    bool wait(std::chrono::seconds interval);
    bool stopping() const { return stop_->load(); }
    // Set once the updater is stopping; transfers watch it.
    StopFlag stop_flag() const { return stop_; }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<const std::atomic<bool>> done;
    };

    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::vector<Worker> workers_;
};

// The detail of "mzx:update-status".
struct UpdateStatus {
    enum class State { Checking, Downloading, Current, Failed, Unavailable };
    State state;
    std::optional<std::string> version;

    // Compact JSON, "state" first and "version" second where present.
    std::string to_json() const;
};

// One line that dispatches the DOM event `name` on `window` with `detail_json` as its detail.
std::string event_script(std::string_view name, std::string_view detail_json);

// What the updater was started with.
struct UpdaterSetup {
    static constexpr std::chrono::seconds kRetryInterval{21'600};

    std::string identifier;       // the build's bundle identifier
    std::string package_version;  // reported as current
    UpdatePluginFactory make_plugin;
    std::chrono::seconds retry_interval = kRetryInterval;
    // Replaces the process with the installed version; returns only on failure, with why.
    std::function<std::string()> restart;
};

// Only these two builds update themselves.
bool is_self_updating(std::string_view identifier);

using Notify = std::function<void(const std::string& version)>;

// Registers `StagedUpdate`, `CheckLock`, the setup and `UpdaterThreads`, then starts the
// background thread for a self-updating identifier. The one-argument form, with the shipped setup,
// comes with `shipped_updater_setup`.
void start(platform::AppHandle& app);
void start(platform::AppHandle& app, UpdaterSetup setup);
// The setup the shipped program runs with.
UpdaterSetup shipped_updater_setup(platform::AppHandle& app);

// The menu's "Check for Updates…": returns at once, the work runs on a new thread.
void check_now(platform::AppHandle& app);

// One check under `CheckLock`; a version it finds or installs is recorded as staged before the
// lock is released.
// `stop` ends its transfers once set.
std::expected<std::optional<std::string>, std::string> check(platform::AppHandle& app,
                                                             const Notify& notify,
                                                             StopFlag stop = {});
// One pass through the plug-in: check, download, verify, install.
std::expected<std::optional<std::string>, std::string> stage(platform::AppHandle& app,
                                                             const Notify& notify,
                                                             StopFlag stop = {});
void tell(platform::AppHandle& app, const UpdateStatus& status);
void announce(platform::AppHandle& app, const std::string& version);

// Command bodies.
std::expected<std::optional<std::string>, std::string> update_staged(const StagedUpdate& staged);
// Answers null at once when nothing is staged; otherwise waits for a running check to end and
// restarts into the installed version (a failed restart is logged and answers null).
std::expected<std::nullptr_t, std::string> restart_to_update(const StagedUpdate& staged,
                                                             CheckLock& lock,
                                                             const UpdaterSetup& setup);

}  // namespace mirtolex_console::updater
