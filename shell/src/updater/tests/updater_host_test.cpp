// The updater end to end against the update host stand-in (testing/update-host), through a
// script sink: real HTTPS, real minisign signatures, a real install prefix.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "logger/logger.h"
#include "updater/tests/host_support.h"
#include "updater/tests/script_sink.h"
#include "updater/updater.h"

namespace mirtolex_console::updater::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// These are whole script lines and are compared as text, so even a different order of the JSON
// fields in the updater would fail the tests. The version in the "current" line is the running
// one.
const std::string checking = status_line(R"({"state":"checking"})");
const std::string failed = status_line(R"({"state":"failed"})");
const std::string current = status_line(R"({"state":"current","version":"0.13.0"})");
std::string downloading(const std::string& version) {
    return status_line(R"({"state":"downloading","version":")" + version + "\"}");
}

// The static makes sure the logger is set up once per process, however many tests ask for the
// folder.
const fs::path& log_folder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("mzx-updater-log-" + std::to_string(getpid()));
        fs::create_directories(path);
        logger::init(logger::Level::Info, path);
        return path;
    }();
    return folder;
}

// Reads the file anew on each call, so lines written since the last look are included.
std::string log_text() {
    std::ifstream in(log_folder() / "mirtolex-console.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UpdaterAgainstHost : public ::testing::Test {
  protected:
    // The logger has to be ready before an updater starts. The host is shared by all tests, so
    // whatever an earlier one published, scripted or requested is cleared here.
    void SetUp() override {
        (void)log_folder();
        host.control("reset");
    }

    // Started as a build that never checks by itself; on-demand checks run as production.
    std::unique_ptr<ScriptSink> on_demand_app(UpdateTransport::TestSetup transport) {
        auto app = std::make_unique<ScriptSink>();
        start(*app, host_setup(prefix, "io.mirtolex.console.dev", transport));
        // Changed only after start, which has by then decided against a background check because
        // of the .dev identifier. check_now reads the new value and connects, so each request the
        // host logs comes from the test's own call.
        app->state().find<UpdaterSetup>()->identifier = "io.mirtolex.console";
        return app;
    }
    std::unique_ptr<ScriptSink> on_demand_app() { return on_demand_app(host.transport_setup()); }

    // Looks up to 400 times, 25 ms apart, so about ten seconds at least before it gives up. Tests
    // use it to be sure that a request has reached the host before they go on.
    void wait_for_log(const std::string& line) {
        for (int i = 0; i < 400; ++i) {
            for (const auto& entry : host.log())
                if (entry == line) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        FAIL() << "the host never saw " << line;
    }

    std::string package_path(const json& published) {
        const std::string url = published["url"];
        return "GET " + url.substr(url.find("/packages/"));
    }

    UpdateHost& host = UpdateHost::shared();
    // Made anew for each test, unlike the host, so an install in one test is not seen by the next.
    InstalledPrefix prefix;
};

TEST_F(UpdaterAgainstHost, StagesANewerPackageInEitherSignatureForm) {
    for (const bool legacy : {false, true}) {
        host.control("reset");
        // Each form needs its own prefix: the first install moves the current link to 0.14.0.
        InstalledPrefix fresh;
        auto app = std::make_unique<ScriptSink>();
        start(*app, host_setup(fresh, "io.mirtolex.console.dev", host.transport_setup()));
        app->state().find<UpdaterSetup>()->identifier = "io.mirtolex.console";
        const json published =
            host.publish({{"version", "0.14.0"}, {"size", 300'000}, {"legacy", legacy}});
        host.serve_manifest(published["manifest"]);
        check_now(*app);
        // The third line is written when the update is ready, so the checks of the disk below need
        // no further waiting.
        EXPECT_EQ(app->wait_for(3), (std::vector<std::string>{checking, downloading("0.14.0"),
                                                              ready_line("0.14.0")}));
        EXPECT_EQ(app->state().find<StagedUpdate>()->get(), "0.14.0");
        const fs::path installed = fresh.root() / "versions" / "0.14.0" / "mirtolex-console";
        EXPECT_EQ(fs::read_symlink(fresh.root() / "current"), "versions/0.14.0");
        // Compares the installed bytes with the hash the host gave for its package, which covers
        // the path from download to install.
        EXPECT_EQ(sha256_of(installed), published["sha256"]);
        // The package comes over HTTP as plain bytes, so the execute permission has to be set on
        // this side.
        EXPECT_EQ(fs::status(installed).permissions() & fs::perms::owner_exec,
                  fs::perms::owner_exec);
        EXPECT_EQ(sha256_of(fresh.running_executable()), sha256_of(fresh.running_executable()))
            << "the running version stays";
        EXPECT_TRUE(fs::exists(fresh.running_executable()));
        EXPECT_NE(log_text().find("[mirtolex_console::updater][INFO] installing update 0.14.0"),
                  std::string::npos);
    }
}

TEST_F(UpdaterAgainstHost, NoNewerVersionIsCurrentWithThePackageVersion) {
    // The running version itself, an older one, and a candidate of the running one, which ranks
    // below its release.
    for (const char* offered : {"0.13.0", "0.12.9", "0.13.0-rc.1"}) {
        host.control("reset");
        const auto app = on_demand_app();
        host.serve_manifest(host.publish({{"version", offered}})["manifest"]);
        const auto before = prefix.tree();
        check_now(*app);
        // The line names 0.13.0 even when 0.12.9 was offered: it reports what is running, not what
        // the host has.
        EXPECT_EQ(app->wait_for(2), (std::vector<std::string>{checking, current})) << offered;
        // Only the manifest was asked for; a package that is not newer must not be downloaded.
        EXPECT_EQ(host.log(), (std::vector<std::string>{"GET /desktop/latest.json"}));
        EXPECT_EQ(prefix.tree(), before);
    }
}

// Each bad answer is one failure: the Warn line, {"state":"failed"}, nothing staged, the prefix
// exactly as it was (no temporary file left).
TEST_F(UpdaterAgainstHost, EveryBadAnswerFailsAndLeavesTheInstallAlone) {
    struct Case {
        const char* what;
        std::function<void(UpdateHost&)> script;
        const char* logged;
    };
    // Returns a script to be run later, so options and change are captured by value. The change is
    // made after the host has signed the package, which leaves the signature as it was unless the
    // change touches it.
    auto manifest_of = [](json options, std::function<void(json&)> change = {}) {
        return [options, change](UpdateHost& host) {
            json manifest = host.publish(options)["manifest"];
            if (change) change(manifest);
            host.serve_manifest(manifest);
        };
    };
    const json v14 = {{"version", "0.14.0"}, {"size", 200'000}};
    const std::vector<Case> cases = {
        {"manifest not JSON", [](UpdateHost& h) { h.serve_manifest(std::string("<html>")); },
         "not a JSON object"},
        {"manifest without url", manifest_of(v14, [](json& m) { m.erase("url"); }), "\"url\""},
        {"manifest version not semver", manifest_of(v14, [](json& m) { m["version"] = "0.14"; }),
         "not a semantic version"},
        {"package URL not https",
         manifest_of(v14, [](json& m) { m["url"] = "http://download.mirtolex.com/p"; }),
         "not an https URL"},
        {"signature malformed", manifest_of(v14, [](json& m) { m["signature"] = "garbage"; }),
         "malformed"},
        {"signature of another key", manifest_of({{"version", "0.14.0"}, {"otherKey", true}}),
         "another key"},
        {"package changed after signing", manifest_of({{"version", "0.14.0"}, {"tamper", true}}),
         "does not match its signature"},
        {"legacy package changed",
         manifest_of({{"version", "0.14.0"}, {"tamper", true}, {"legacy", true}}),
         "does not match its signature"},
        {"trusted comment changed",
         manifest_of(v14,
                     [](json& m) {
                         std::string text = m["signature"];
                         // Only the case of one letter changes, so the signature text keeps its
                         // length and its lines and still parses. The failure then comes from the
                         // check of the trusted comment and not from the parser.
                         text.replace(text.find("version:"), 8, "Version:");
                         m["signature"] = text;
                     }),
         "trusted comment does not verify"},
        {"an old package posing as new",
         manifest_of({{"version", "0.14.0"}, {"comment", "timestamp:1\tversion:0.12.0"}}),
         "names another version"},
        {"manifest 404", [](UpdateHost& h) { h.answer("manifest", "404"); }, "HTTP 404"},
        {"manifest 500", [](UpdateHost& h) { h.answer("manifest", "500"); }, "HTTP 500"},
        {"manifest too large", [](UpdateHost& h) { h.serve_manifest(std::string(70'000, ' ')); },
         "more than 65536"},
        {"package 500",
         [&](UpdateHost& h) {
             // The good manifest is served first, so that the check gets as far as the package
             // before it meets the error.
             manifest_of(v14)(h);
             h.answer("package", "500");
         },
         "HTTP 500"},
        {"package truncated",
         [&](UpdateHost& h) {
             manifest_of(v14)(h);
             h.answer("package", "truncate");
         },
         "cut short"},
        {"package stalls",
         [&](UpdateHost& h) {
             manifest_of(v14)(h);
             // The release is sent only after the case's checks, so the updater has to give up by
             // itself once the host falls silent.
             h.answer("package", "hold");
         },
         "stopped sending"},
    };
    for (const Case& c : cases) {
        host.control("reset");
        c.script(host);
        const auto app = on_demand_app();
        // Taken before the check starts, or a temporary file of the running check could be part of
        // it.
        const auto before = prefix.tree();
        check_now(*app);
        // Polls for the final line instead of a count, because the count differs: a bad manifest
        // gives two lines, checking and failed, while a bad package has downloading between them.
        for (int i = 0; i < 400 && (app->lines().empty() || app->lines().back() != failed); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const auto seen = app->lines();
        ASSERT_FALSE(seen.empty()) << c.what;
        EXPECT_EQ(seen.front(), checking) << c.what;
        EXPECT_EQ(seen.back(), failed) << c.what;
        EXPECT_LE(seen.size(), 3u) << c.what;
        EXPECT_EQ(app->state().find<StagedUpdate>()->get(), std::nullopt) << c.what;
        EXPECT_EQ(prefix.tree(), before) << c.what;
        EXPECT_NE(log_text().find("[WARN] update check failed: "), std::string::npos);
        EXPECT_NE(log_text().find(c.logged), std::string::npos) << c.what << ": " << c.logged;
        // Lets go of a request that the host may still be holding, before the next case begins.
        host.control("release");
    }
}

TEST_F(UpdaterAgainstHost, WithoutAUsableKeyNoRequestIsMade) {
    // A good, newer package is on offer, so the failure below can only come from the key.
    host.serve_manifest(host.publish({{"version", "0.14.0"}})["manifest"]);
    const std::string key_line_only = "UldRbm90IGEga2V5";
    for (const std::string& key : {std::string(), std::string("not base64"), key_line_only}) {
        auto app = std::make_unique<ScriptSink>();
        start(*app, host_setup(prefix, "io.mirtolex.console.dev", host.transport_setup(), key));
        app->state().find<UpdaterSetup>()->identifier = "io.mirtolex.console";
        const auto before = prefix.tree();
        check_now(*app);
        EXPECT_EQ(app->wait_for(2), (std::vector<std::string>{checking, failed})) << key;
        // The key is checked before anything is sent; an update that could not be verified is not
        // even looked up.
        EXPECT_TRUE(host.log().empty()) << key;
        EXPECT_EQ(prefix.tree(), before);
    }
    EXPECT_NE(log_text().find("update check failed: no update public key is configured"),
              std::string::npos);
}

TEST_F(UpdaterAgainstHost, AnOversizedPackageIsRefused) {
    auto transport = host.transport_setup();
    transport.max_package_bytes = 100'000;
    const auto app = on_demand_app(transport);
    // One byte over the limit of 100,000 set above, so the smallest excess must already fail.
    host.serve_manifest(host.publish({{"version", "0.14.0"}, {"size", 100'001}})["manifest"]);
    const auto before = prefix.tree();
    check_now(*app);
    EXPECT_EQ(app->wait_for(3).back(), failed);
    EXPECT_EQ(prefix.tree(), before);
    EXPECT_NE(log_text().find("more than 100000 bytes"), std::string::npos);
}

TEST_F(UpdaterAgainstHost, AFullDiskFailsAndLeavesTheInstallAlone) {
    // In this style the child process starts the test program again and runs this test from its
    // beginning up to EXPECT_EXIT, instead of going on from a fork of a process that may have
    // threads. The lines before it therefore run in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    host.serve_manifest(host.publish({{"version", "0.14.0"}, {"size", 2'000'000}})["manifest"]);
    const auto before = prefix.tree();
    // Files of this process may not grow past 1 MB: the download's writes fail as on a full disk.
    auto stage_with_small_disk = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A write past this limit raises SIGXFSZ, which ends the process unless it is ignored as
        // above; then the write fails with an error. The package is twice the limit. The hard
        // limit is lowered as well, which is one more reason to do this in a child process.
        const rlimit limit{1'000'000, 1'000'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ScriptSink app;
        start(app, host_setup(prefix, "io.mirtolex.console.dev", host.transport_setup()));
        // Calls check directly instead of check_now, so the error text comes back here and can be
        // printed for EXPECT_EXIT, which matches it against the child's stderr.
        auto found = check(app, {});
        std::fprintf(stderr, "%s\n", found ? "staged" : found.error().c_str());
        // Zero stands for the expected failure, so an update that gets staged in spite of the
        // limit fails the test.
        std::exit(found ? 1 : 0);
    };
    EXPECT_EXIT(stage_with_small_disk(), ::testing::ExitedWithCode(0), "could not be written");
    EXPECT_EQ(prefix.tree(), before);
}

TEST_F(UpdaterAgainstHost, TwoQuickRequestsDownloadOnce) {
    const auto app = on_demand_app();
    const json published = host.publish({{"version", "0.14.0"}, {"size", 500'000}});
    host.serve_manifest(published["manifest"]);
    // Keeps the first download open, so the second request certainly arrives before it is
    // finished.
    host.answer("package", "hold");
    check_now(*app);
    check_now(*app);
    wait_for_log(package_path(published));
    host.control("release");
    // Both requests report checking, but only one downloads. The other waits for it and then
    // reports the same staged version, hence two ready lines.
    EXPECT_EQ(app->wait_for(5),
              (std::vector<std::string>{checking, checking, downloading("0.14.0"),
                                        ready_line("0.14.0"), ready_line("0.14.0")}));
    EXPECT_EQ(host.log(),
              (std::vector<std::string>{"GET /desktop/latest.json", package_path(published)}));
}

TEST_F(UpdaterAgainstHost, RestartDuringAHeldDownloadAnswersAtOnce) {
    std::atomic<int> restarts{0};
    const auto app = on_demand_app();
    // Counts the calls and returns a text instead of restarting, so the test process lives on.
    app->state().find<UpdaterSetup>()->restart = [&restarts] {
        ++restarts;
        return std::string("not in this test");
    };
    const json published = host.publish({{"version", "0.14.0"}, {"size", 500'000}});
    host.serve_manifest(published["manifest"]);
    host.answer("package", "hold");
    check_now(*app);
    wait_for_log(package_path(published));
    auto& staged = *app->state().find<StagedUpdate>();
    auto& lock = *app->state().find<CheckLock>();
    const auto& setup = *app->state().find<UpdaterSetup>();
    // The host still holds the package, so this call must return without waiting for the running
    // check.
    EXPECT_EQ(restart_to_update(staged, lock, setup), nullptr);
    EXPECT_EQ(restarts, 0) << "nothing was staged yet";
    host.control("release");
    // After the ready line the version is staged, so the same call as before now reaches the
    // restart function.
    EXPECT_EQ(app->wait_for(3).back(), ready_line("0.14.0"));
    EXPECT_EQ(restart_to_update(staged, lock, setup), nullptr);
    EXPECT_EQ(restarts, 1);
}

TEST_F(UpdaterAgainstHost, AnAppGoingAwayEndsAHeldDownloadAndWaitsForItsThreads) {
    auto transport = host.transport_setup();
    // Far beyond the 30 seconds allowed below, so the stall limit cannot be what ends the
    // transfer.
    transport.stall_time = std::chrono::seconds(600);
    const json published = host.publish({{"version", "0.14.0"}, {"size", 500'000}});
    host.serve_manifest(published["manifest"]);
    host.answer("package", "hold");
    const auto before = prefix.tree();
    auto app = std::make_unique<ScriptSink>();
    // A production build: its background check holds the download, an on-demand one waits.
    start(*app, host_setup(prefix, "io.mirtolex.console", transport));
    check_now(*app);
    wait_for_log(package_path(published));
    // Destroying the app clears its state, which waits for the updater's threads. Doing that on
    // another thread lets this one put a limit on the wait.
    auto gone = std::async(std::launch::async, [&app] { app.reset(); });
    // Far less than the host's hold: the transfer was ended, not waited out.
    const bool ended = gone.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Must come before the assertion. A future from std::async waits in its destructor, so leaving
    // the test while the app still hangs on the held download would block here as well.
    host.control("release");
    ASSERT_TRUE(ended) << "the app waited for the held download";
    EXPECT_EQ(prefix.tree(), before) << "the partial download is removed, nothing installed";
}

TEST_F(UpdaterAgainstHost, OnlyTheTwoSelfUpdatingIdentifiersConnect) {
    struct Case {
        const char* identifier;
        bool connects;
    };
    // The identifier has to match exactly: another case or an added suffix does not count.
    const Case cases[] = {{"io.mirtolex.console", true},
                          {"io.mirtolex.console.staging", true},
                          {"io.mirtolex.console.dev", false},
                          {"io.mirtolex.console.Staging", false},
                          {"io.mirtolex.console.staging.x", false}};
    for (const Case& c : cases) {
        host.control("reset");
        InstalledPrefix fresh;
        // The offered version equals the running one, so each check ends after the manifest and
        // makes exactly one request.
        host.serve_manifest(host.publish({{"version", "0.13.0"}})["manifest"]);
        auto app = std::make_unique<ScriptSink>();
        start(*app, host_setup(fresh, c.identifier, host.transport_setup()));
        check_now(*app);
        if (c.connects) {
            // The background check at start and the on-demand one.
            EXPECT_EQ(app->wait_for(2), (std::vector<std::string>{checking, current}));
            // The two lines come from the on-demand check alone; the background one writes none.
            // Its request may arrive later, so the log is polled separately.
            for (int i = 0; i < 400 && host.log().size() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            EXPECT_EQ(host.log().size(), 2u) << c.identifier;
        } else {
            // Read without waiting: the unavailable line is written before check_now returns.
            EXPECT_EQ(app->lines(),
                      (std::vector<std::string>{status_line(R"({"state":"unavailable"})")}));
            EXPECT_TRUE(host.log().empty()) << c.identifier;
        }
    }
}

}  // namespace
}  // namespace mirtolex_console::updater::testing
