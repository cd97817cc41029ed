// The secrets against a Secret Service whose unlock prompts nobody answers, or the user
// dismisses: every call settles on the failure path within its deadline, the calls queued
// behind it go on, and the keychain works again once it is unlocked.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include "dispatch/async_runtime.h"
#include "platform/linux/libsecret_keychain.h"
#include "secret_service_peer.h"
#include "secure_storage/secret_keys.h"
#include "secure_storage/secret_storage.h"
#include "test_support.h"

namespace mirtolex_console::secure_storage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::SecretServicePeer;
using testing::TempFolder;
using testing::Warnings;

constexpr std::string_view kKey = kSessionSecretKey;
constexpr auto kDeadline = 5s;
// How long a test waits for an answer before it calls the call hung: far past the deadline,
// so a busy machine cannot fail it.
constexpr auto kHung = 120s;

std::string describe(const std::expected<std::optional<std::string>, std::string>& result) {
    if (!result) return "error: " + result.error();
    return result->has_value() ? "value: " + **result : "null";
}

std::string describe(const std::expected<void, std::string>& result) {
    return result ? "ok" : "error: " + result.error();
}

// The secret commands' road: one at a time, in call order, on the serial queue.
class KeyringPromptTest : public ::testing::Test {
  protected:
    explicit KeyringPromptTest(std::string_view mode,
                               std::chrono::milliseconds deadline = kDeadline)
        : peer(mode), keychain(deadline) {}

    template <typename Body>
    auto queued(Body body) {
        auto answer = std::make_shared<std::promise<decltype(body())>>();
        runtime.spawn_serial([answer, body] { answer->set_value(body()); });
        return answer->get_future();
    }

    template <typename T>
    T settled(std::future<T>& answer) {
        if (answer.wait_for(kHung) != std::future_status::ready) {
            ADD_FAILURE() << "the call never settled";
            std::abort();  // the queue still holds it; nothing sensible is left to check
        }
        return answer.get();
    }

    std::vector<std::string> warnings_after(std::size_t seen) {
        std::scoped_lock lock(warnings_mutex);
        return {warnings.lines.begin() + static_cast<std::ptrdiff_t>(seen), warnings.lines.end()};
    }

    SecretServicePeer peer;
    TempFolder temp;
    std::mutex warnings_mutex;
    Warnings warnings;
    WarnSink warn = [this](std::string_view line) {
        std::scoped_lock lock(warnings_mutex);
        warnings.lines.emplace_back(line);
    };
    platform::linux_libsecret::LibsecretKeychain keychain;
    fs::path folder = temp.path() / "data";
    SecretStorage storage{keychain, "io.mirtolex.console.test",
                          SecureStore([this] { return std::vector{folder}; }, warn), warn};
    dispatch::AsyncRuntime runtime{1, 2};
};

class UnansweredPrompt : public KeyringPromptTest {
  protected:
    UnansweredPrompt() : KeyringPromptTest("hold") {}
};

TEST_F(UnansweredPrompt, SettlesEveryCallOnTheFailurePathAndTheQueueMovesOn) {
    const std::string late =
        "the keychain did not answer within 5 seconds (its unlock prompt may be waiting for "
        "the user)";
    // A secret stored while the keyring was open; now it is locked again.
    peer.steer("unlock");
    auto kept = queued([&] { return storage.store_secret(kKey, "kept"); });
    ASSERT_EQ(describe(settled(kept)), "ok");
    peer.steer("lock");

    // The store waits on an unlock prompt; the read and the delete are queued behind it.
    auto stored = queued([&] { return storage.store_secret(kKey, "first"); });
    auto read = queued([&] { return storage.get_secret(kKey); });
    auto removed = queued([&] { return storage.remove_secret(kKey); });
    EXPECT_EQ(describe(settled(stored)), "ok");  // kept only by the page
    EXPECT_EQ(describe(settled(read)), "null");  // nothing in the fallback file either
    EXPECT_EQ(describe(settled(removed)), "ok");
    EXPECT_EQ(warnings_after(0),
              (std::vector<std::string>{
                  "Failed to store key 'console.auth.session.v1' in keychain, keeping it only in "
                  "memory: Failed to write keychain entry: " +
                      late,
                  "Failed to read key 'console.auth.session.v1' from keychain, falling back to "
                  "secure.json: " +
                      late,
              }));
    // Each prompt that timed out was dismissed, so none is left behind for the user.
    EXPECT_TRUE(peer.called("Dismiss", 2));

    // The user unlocks the keyring elsewhere: the next calls go through.
    peer.steer("unlock");
    const std::size_t seen = warnings_after(0).size();
    auto second = queued([&] { return storage.store_secret(kKey, "second"); });
    auto again = queued([&] { return storage.get_secret(kKey); });
    EXPECT_EQ(describe(settled(second)), "ok");
    EXPECT_EQ(describe(settled(again)), "value: second");
    EXPECT_EQ(warnings_after(seen), std::vector<std::string>{});
}

class DismissedPrompt : public KeyringPromptTest {
  protected:
    DismissedPrompt() : KeyringPromptTest("dismiss") {}
};

TEST_F(DismissedPrompt, IsToldApartFromAnEmptyKeychain) {
    const std::string refused = "the keychain is locked and its unlock prompt was not accepted";
    auto stored = queued([&] { return storage.store_secret(kKey, "first"); });
    EXPECT_EQ(describe(settled(stored)), "ok");
    EXPECT_EQ(warnings_after(0),
              (std::vector<std::string>{
                  "Failed to store key 'console.auth.session.v1' in keychain, keeping it only in "
                  "memory: Failed to write keychain entry: " +
                      refused,
              }));

    // A secret stored while unlocked, then a dismissed prompt when it is read back.
    peer.steer("unlock");
    auto kept = queued([&] { return storage.store_secret(kKey, "kept"); });
    EXPECT_EQ(describe(settled(kept)), "ok");
    peer.steer("lock");
    const std::size_t seen = warnings_after(0).size();
    auto read = queued([&] { return storage.get_secret(kKey); });
    EXPECT_EQ(describe(settled(read)), "null");
    EXPECT_EQ(warnings_after(seen),
              (std::vector<std::string>{
                  "Failed to read key 'console.auth.session.v1' from keychain, falling back to "
                  "secure.json: " +
                      refused,
              }));
}

// The process is ending (SIGTERM): a call waiting on a prompt ends at once, long before its
// deadline, and so does every later one.
class ClosedWhilePrompting : public KeyringPromptTest {
  protected:
    ClosedWhilePrompting() : KeyringPromptTest("hold", 1h) {}
};

TEST_F(ClosedWhilePrompting, EndsTheWaitingCallAndRefusesLaterOnes) {
    auto stored = queued([&] { return storage.store_secret(kKey, "first"); });
    ASSERT_TRUE(peer.called("Prompt"));
    keychain.close();
    EXPECT_EQ(describe(settled(stored)), "ok");
    auto read = queued([&] { return storage.get_secret(kKey); });
    EXPECT_EQ(describe(settled(read)), "null");
    const auto lines = warnings_after(0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "Failed to store key 'console.auth.session.v1' in keychain, keeping it only in "
              "memory: Failed to write keychain entry: the keychain was closed because the "
              "program is ending");
    EXPECT_EQ(lines[1],
              "Keychain entry initialization failed for key 'console.auth.session.v1', falling "
              "back to secure.json: Failed to initialize keychain entry: the keychain was closed "
              "because the program is ending");
}

}  // namespace
}  // namespace mirtolex_console::secure_storage
