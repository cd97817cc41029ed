// The updater's checks, events and commands over a scripted plug-in.
#include "updater/updater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "dispatch/command_table.h"
#include "invoke/invoke.h"
#include "updater/tests/script_sink.h"

namespace mirtolex_console::updater {
namespace {

using testing::ready_line;
using testing::ScriptSink;
using testing::status_line;

// Answers from a script; counts every use.
struct PluginScript {
    // Atomic because the factory that raises it can run on the background thread and on an
    // on-demand thread while the test reads it.
    std::atomic<int> made{0};
    std::optional<std::string> offered;  // the version the endpoint names, if any
    std::string failure;                 // at download, when not empty
};

// Stands in for the network and the installer. Each step answers at once from the script it refers
// to, so the script must outlive every plug-in made from it.
class ScriptedPlugin final : public UpdatePlugin {
  public:
    explicit ScriptedPlugin(PluginScript& script) : script_(script) {}
    std::expected<std::optional<Manifest>, std::string> check() override {
        // An empty optional is a successful answer meaning that nothing newer exists. It is
        // distinct from an error, which would be reported as a failed check.
        if (!script_.offered) return std::nullopt;
        return Manifest{*script_.offered, "https://h/p", ""};
    }
    std::expected<VerifiedPackage, std::string> download(const Manifest& update) override {
        if (!script_.failure.empty()) return std::unexpected(script_.failure);
        // Only the version matters here, as `install` below ignores the package it is given.
        return VerifiedPackage{update.version, TemporaryFile({}, -1)};
    }
    std::expected<void, std::string> install(VerifiedPackage) override { return {}; }

  private:
    PluginScript& script_;
};

// Polls for at most five seconds: the background check runs on its own thread.
bool eventually(const std::function<bool()>& condition) {
    // The steady clock keeps the limit at five seconds even if the system time is changed during
    // the wait. The condition is tried first, so one that already holds returns without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Going away, it stops the updater's threads and waits for them: declare the script before it.
std::unique_ptr<ScriptSink> started_app(PluginScript& script, std::string identifier,
                                        std::function<std::string()> restart = {}) {
    auto app = std::make_unique<ScriptSink>();
    UpdaterSetup setup;
    setup.identifier = std::move(identifier);
    setup.package_version = "0.13.0";
    // Far longer than a test runs, so a background check that finds nothing makes one pass and
    // then sleeps until the app goes away. The exact counts of `made` rely on this.
    setup.retry_interval = std::chrono::hours(1);
    setup.make_plugin =
        [&script](StopFlag) -> std::expected<std::unique_ptr<UpdatePlugin>, std::string> {
        // `stage` asks for one plug-in per pass, so this counts the passes that got beyond the
        // staged version and the lock.
        ++script.made;
        return std::make_unique<ScriptedPlugin>(script);
    };
    setup.restart = std::move(restart);
    start(*app, std::move(setup));
    return app;
}

// The last case holds a real quote and a real newline in the version. The raw literal beside it
// expects them as backslash escapes, which keeps the JSON on one line.
TEST(UpdateStatus, IsCompactJsonWithStateFirst) {
    using State = UpdateStatus::State;
    struct Case {
        UpdateStatus status;
        const char* json;
    };
    const Case cases[] = {
        {{State::Checking, std::nullopt}, R"({"state":"checking"})"},
        {{State::Downloading, "0.14.0"}, R"({"state":"downloading","version":"0.14.0"})"},
        {{State::Current, "0.13.0"}, R"({"state":"current","version":"0.13.0"})"},
        {{State::Failed, std::nullopt}, R"({"state":"failed"})"},
        {{State::Unavailable, std::nullopt}, R"({"state":"unavailable"})"},
        {{State::Current, "1.0.0-\"x\"\n"}, R"({"state":"current","version":"1.0.0-\"x\"\n"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status.to_json(), c.json);
}

TEST(EventScript, FollowsTheTemplateWithTheNameQuoted) {
    EXPECT_EQ(event_script("mzx:update-ready", "\"0.14.0\""),
              R"(window.dispatchEvent(new CustomEvent("mzx:update-ready", { detail: "0.14.0" })))");
    // The name has a quote, a backslash, a newline and U+2028, and all of them must come out
    // escaped. The detail `{}` is pasted in unchanged because it is JSON already.
    EXPECT_EQ(event_script("a\"b\\c\n\u2028", "{}"),
              R"(window.dispatchEvent(new CustomEvent("a\"b\\c\n\u2028", { detail: {} })))");
}

TEST(Start, OnlyTheTwoSelfUpdatingIdentifiersEverCheck) {
    struct Case {
        const char* identifier;
        bool updates;
    };
    // The refused identifiers are near misses: another suffix, upper case, a trailing space, a
    // missing last letter and an empty string. They pin down that the whole identifier is compared
    // exactly, not by prefix or without regard to case.
    const Case cases[] = {
        {"io.mirtolex.console", true},         {"io.mirtolex.console.staging", true},
        {"io.mirtolex.console.dev", false},    {"IO.MIRTOLEX.CONSOLE", false},
        {"io.mirtolex.console ", false},       {"io.mirtolex.consol", false},
        {"io.mirtolex.console.stagin", false}, {"", false},
    };
    for (const Case& c : cases) {
        // Declared inside the loop and before the app, so each case counts from zero and the
        // script is destroyed only after the app has joined its threads.
        PluginScript script;
        const auto app = started_app(script, c.identifier);
        // The states are registered for every identifier, because the commands read them in builds
        // that never update too.
        ASSERT_NE(app->state().find<StagedUpdate>(), nullptr);
        ASSERT_NE(app->state().find<CheckLock>(), nullptr);
        check_now(*app);
        // Only the on-demand check contributes lines. The background one passes no notify callback
        // and announces nothing unless it finds a version, so two passes still give just two
        // lines.
        if (c.updates) {
            // The background check and the on-demand one, which finds no update.
            EXPECT_EQ(app->wait_for(2),
                      (std::vector<std::string>{
                          status_line(R"({"state":"checking"})"),
                          status_line(R"({"state":"current","version":"0.13.0"})")}))
                << c.identifier;
            // The on-demand check's lines can come before the background thread makes its plug-in.
            EXPECT_TRUE(eventually([&] { return script.made == 2; }))
                << c.identifier << " made " << script.made;
        } else {
            // No wait is needed: for these identifiers `check_now` answers on the calling thread
            // and starts no worker.
            EXPECT_EQ(app->lines(),
                      (std::vector<std::string>{status_line(R"({"state":"unavailable"})")}))
                << c.identifier;
            EXPECT_EQ(script.made, 0) << c.identifier;
            // The comparison holds only if the command succeeded and its optional is empty; an
            // error would not equal `nullopt`.
            EXPECT_EQ(update_staged(*app->state().find<StagedUpdate>()), std::nullopt);
        }
    }
}

TEST(CheckNow, StagesOnceAndThenOnlyAnnouncesAgain) {
    PluginScript script;
    script.offered = "0.14.0";
    const auto app = started_app(script, "io.mirtolex.console.dev");
    // A development build never checks: drive the checks as a production build would.
    app->state().find<UpdaterSetup>()->identifier = "io.mirtolex.console";
    check_now(*app);
    // The three lines come from three places in turn: `check_now` itself, the notify callback once
    // a version is found, and `announce` after the installation.
    EXPECT_EQ(app->wait_for(3), (std::vector<std::string>{
                                    status_line(R"({"state":"checking"})"),
                                    status_line(R"({"state":"downloading","version":"0.14.0"})"),
                                    ready_line("0.14.0")}));
    // Can be read without polling, since `check` records the version before the ready line is
    // sent.
    EXPECT_EQ(app->state().find<StagedUpdate>()->get(), "0.14.0");
    check_now(*app);
    EXPECT_EQ(app->wait_for(4).back(), ready_line("0.14.0")) << "no checking, no network";
    EXPECT_EQ(app->lines().size(), 4u);
    // Still one plug-in: the second call was answered from the staged version, and no background
    // thread was started for the development identifier.
    EXPECT_EQ(script.made, 1);
}

TEST(CheckNow, AFailureIsOneFailedStatusAndNothingStaged) {
    PluginScript script;
    script.offered = "0.14.0";
    script.failure = "the update package does not match its signature";
    const auto app = started_app(script, "io.mirtolex.console.dev");
    // Changed after `start` but before any worker exists, so nothing reads the identifier while it
    // is written. `check_now` looks it up afresh on each call.
    app->state().find<UpdaterSetup>()->identifier = "io.mirtolex.console.staging";
    check_now(*app);
    // The version is found before the download fails, so the lines are checking, downloading and
    // failed. The script's failure text goes to the log, not to the page.
    EXPECT_EQ(app->wait_for(3).back(), status_line(R"({"state":"failed"})"));
    EXPECT_EQ(app->state().find<StagedUpdate>()->get(), std::nullopt);
}

TEST(CheckNow, WithoutAWindowTheEventsAreLostButTheVersionIsStaged) {
    PluginScript script;
    script.offered = "0.14.0";
    const auto app = started_app(script, "io.mirtolex.console.dev");
    app->has_window = false;
    app->state().find<UpdaterSetup>()->identifier = "io.mirtolex.console";
    // Called directly, `check` does its work on this thread, so the result is complete on return.
    // The empty callback is allowed: `stage` skips it.
    auto found = check(*app, {});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "0.14.0");
    announce(*app, **found);
    EXPECT_TRUE(app->lines().empty());
    // The staged version does not depend on the event having been delivered, so a page that loads
    // later can still ask for it.
    EXPECT_EQ(update_staged(*app->state().find<StagedUpdate>()), "0.14.0");
}

TEST(RestartToUpdate, RestartsOnlyWhenSomethingIsStaged) {
    PluginScript script;
    // Declared before the app because the restart callback, kept in the app's managed setup,
    // refers to it.
    std::atomic<int> restarts{0};
    const auto app = started_app(script, "io.mirtolex.console.dev", [&restarts] {
        ++restarts;
        // A real restart returns only when it failed, so returning a reason here plays that
        // failure.
        return std::string("exec refused");
    });
    auto& staged = *app->state().find<StagedUpdate>();
    auto& lock = *app->state().find<CheckLock>();
    const auto& setup = *app->state().find<UpdaterSetup>();
    EXPECT_EQ(restart_to_update(staged, lock, setup), nullptr);
    EXPECT_EQ(restarts, 0);
    // Set directly, so the restart is tested without running a check first.
    staged.set("0.14.0");
    EXPECT_EQ(restart_to_update(staged, lock, setup), nullptr) << "a failed restart answers null";
    EXPECT_EQ(restarts, 1);
}

TEST(CommandRows, AnswerFromTheManagedState) {
    PluginScript script;
    const auto app = started_app(script, "io.mirtolex.console.dev");
    const auto table = dispatch::app_command_table();
    const auto* staged_row = table.find("update_staged");
    const auto* restart_row = table.find("restart_to_update");
    // Must stop the test on failure, as both pointers are dereferenced from here on.
    ASSERT_TRUE(staged_row && restart_row);
    EXPECT_EQ(staged_row->runs, dispatch::RunMode::Sync);
    EXPECT_EQ(restart_row->runs, dispatch::RunMode::Sync);
    // Calls a row with a request bearing its own name and the app's managed state. `std::get`
    // throws if the reply is not JSON, which fails the test as well.
    auto answer = [&](const dispatch::CommandRow* row) {
        invoke::InvokeRequest request;
        request.command = row->name;
        auto result = row->call(dispatch::CommandArguments(request), app->state());
        EXPECT_TRUE(result);
        return std::get<invoke::ReplyJson>(*result).dump();
    };
    EXPECT_EQ(answer(staged_row), "null");
    // This app was started without a restart callback; with nothing staged the command answers
    // before it would look for one.
    EXPECT_EQ(answer(restart_row), "null");
    app->state().find<StagedUpdate>()->set("0.14.0");
    EXPECT_EQ(answer(staged_row), "\"0.14.0\"");
}

}  // namespace
}  // namespace mirtolex_console::updater
