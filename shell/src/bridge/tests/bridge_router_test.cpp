/*
 * Drives BridgeRouter with plug-in and plain command names and checks each reply or exact error
 * text. The fixture wires a real dispatcher, holding one small command, to a fake app and window
 * that record what the router made them do. Tests send requests through call(), which expects the
 * answer before route() returns, then look at the returned value or at the fake's fields. A final
 * test captures standard error to check how page log messages come out.
 */
#include "bridge/bridge_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace mirtolex_console::bridge {
namespace {

using dispatch::CommandResult;
using dispatch::CommandValue;
using nlohmann::json;

class FakeWindow : public platform::WindowHandle {
  public:
    std::expected<void, std::string> unminimize() override { return {}; }
    std::expected<void, std::string> show() override { return {}; }
    std::expected<void, std::string> set_focus() override { return {}; }
    std::expected<void, std::string> start_dragging() override {
        ++drags;
        return {};
    }
    void evaluate_script(const std::string&) override {}
    int drags = 0;
};

// Stands in for the shell: setters and emit() store what they were given, and tests change
// has_window or links to steer what the commands find.
class FakeApp : public platform::AppHandle {
  public:
    // Answers null for a label other than "main", and for "main" too once has_window is false, so
    // a test can take the window away.
    platform::WindowHandle* window(std::string_view label) override {
        return label == "main" && has_window ? &main : nullptr;
    }
    dispatch::ManagedState& state() override { return managed; }
    void set_badge_count(std::optional<std::int64_t> count) override { badge = count; }
    std::optional<std::vector<std::string>> current_deep_links() const override { return links; }
    void emit(std::string_view event, const json& payload) override {
        emitted.emplace_back(std::string(event), payload);
    }

    FakeWindow main;
    bool has_window = true;
    dispatch::ManagedState managed;
    // Starts at -1 so a test can tell an untouched badge from one that was cleared, which leaves
    // nullopt.
    std::optional<std::int64_t> badge = -1;
    std::optional<std::vector<std::string>> links;
    std::vector<std::pair<std::string, json>> emitted;
};

class BridgeRouterTest : public ::testing::Test {
  protected:
    // The callback writes to a local by reference, so it must run before this returns; a late
    // answer would write to a dead variable. EXPECT_TRUE does not stop the test, so value_or
    // supplies an error instead of reading an empty optional.
    CommandResult call(std::string name, json args = json::object()) {
        std::optional<CommandResult> answer;
        router.route({std::move(name), std::move(args), {}},
                     [&](CommandResult result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value()) << "every routed call here answers at once";
        return answer.value_or(std::unexpected("no answer"));
    }

    // The grants the router is built with. Names such as "plugin:shell|open" are left out so that
    // their calls hit the ACL refusal, while "plugin:app|version" is present so that a granted
    // name can still end in "not found".
    std::set<std::string, std::less<>> capability = {"plugin:log|log",
                                                     "plugin:os|platform",
                                                     "plugin:deep-link|get_current",
                                                     "plugin:window|start_dragging",
                                                     "plugin:window|set_badge_count",
                                                     "plugin:event|listen",
                                                     "plugin:event|unlisten",
                                                     "plugin:event|emit",
                                                     "plugin:app|version"};
    // One Sync command is enough to show that plain names reach the dispatcher. Its reply puts
    // "v:" before the argument, so {"key": "k"} gives "v:k" and proves that the argument arrived.
    dispatch::CommandTable table{
        {{"secret_get", dispatch::RunMode::Sync,
          [](const dispatch::CommandArguments& args, dispatch::ManagedState&) -> CommandResult {
              auto key = args.required<std::string>("key");
              if (!key) return std::unexpected(key.error());
              return CommandValue{dispatch::ReplyJson("v:" + *key)};
          }}}};
    // Members are built from top to bottom, so the table, state and runtime must stay above the
    // dispatcher, and the dispatcher and app above the router that is built from them.
    dispatch::ManagedState state;
    dispatch::AsyncRuntime runtime{1, 1};
    dispatch::Dispatcher dispatcher{table, state, runtime};
    FakeApp app;
    BridgeRouter router{capability, dispatcher, app};
};

TEST_F(BridgeRouterTest, AnswersOrRefusesEachKindOfName) {
    struct Case {
        std::string name;
        json args;
        std::expected<json, std::string> expected;
    };
    // Plain names match exactly: a capital letter or a trailing underscore gives "not found", with
    // the name quoted as sent. A bare {} for the arguments makes a JSON null, not an empty object.
    // The "linux" row holds only where the shell reports that platform. The unlisten row answers
    // null although no listener was added before it.
    const Case cases[] = {
        {"secret_get", {{"key", "k"}}, json("v:k")},
        {"Secret_get", {{"key", "k"}}, std::unexpected("Command Secret_get not found")},
        {"secret_get_", {}, std::unexpected("Command secret_get_ not found")},
        {"plugin:shell|open",
         {{"path", "https://x"}},
         std::unexpected("Command plugin:shell|open not allowed by ACL")},
        {"plugin:updater|check",
         {},
         std::unexpected("Command plugin:updater|check not allowed by ACL")},
        {"plugin:os|version", {}, std::unexpected("Command plugin:os|version not allowed by ACL")},
        // Granted but not answered by this shell.
        {"plugin:app|version", {}, std::unexpected("Command plugin:app|version not found")},
        {"plugin:os|platform", {}, json("linux")},
        {"plugin:deep-link|get_current", {}, json(nullptr)},
        {"plugin:log|log", {{"level", 4}, {"message", "m"}}, json(nullptr)},
        {"plugin:log|log",
         {{"level", 4}},
         std::unexpected("invalid args `message` for command `plugin:log|log`: command "
                         "plugin:log|log missing required key message")},
        {"plugin:event|listen",
         {{"event", "bad name"}, {"handler", 1}},
         std::unexpected("Event name must include only alphanumeric characters, `-`, `/`, `:` "
                         "and `_`.")},
        {"plugin:event|unlisten",
         {{"event", "deep-link://new-url"}, {"eventId", 3}},
         json(nullptr)},
    };
    for (const Case& c : cases) {
        CommandResult result = call(c.name, c.args);
        // The ASSERT checks come first because the next line reads the value or the error, which
        // is valid only on the matching side.
        if (c.expected) {
            ASSERT_TRUE(result) << c.name << ": " << result.error();
            EXPECT_EQ(json(std::get<dispatch::ReplyJson>(*result)), *c.expected) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), c.expected.error()) << c.name;
        }
    }
}

TEST_F(BridgeRouterTest, PluginCommandsReachTheShell) {
    // With links set, the reply is an array of them; the table test above leaves links empty and
    // gets null.
    app.links = std::vector<std::string>{"mirtolex-console://auth/callback?code=1"};
    EXPECT_EQ(json(std::get<dispatch::ReplyJson>(*call("plugin:deep-link|get_current"))),
              json::array({"mirtolex-console://auth/callback?code=1"}));

    ASSERT_TRUE(call("plugin:window|set_badge_count", {{"count", 3}}));
    EXPECT_EQ(app.badge, 3);
    // A JSON null for the count clears the badge instead of being refused as a missing argument.
    ASSERT_TRUE(call("plugin:window|set_badge_count", {{"count", nullptr}}));
    EXPECT_EQ(app.badge, std::nullopt);

    ASSERT_TRUE(call("plugin:window|start_dragging"));
    EXPECT_EQ(app.main.drags, 1);
    // Without a main window the command has to answer an error, not use the null pointer that
    // window() now returns.
    app.has_window = false;
    EXPECT_FALSE(call("plugin:window|start_dragging"));

    ASSERT_TRUE(call("plugin:event|emit", {{"event", "mzx:ping"}, {"payload", {{"a", 1}}}}));
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].first, "mzx:ping");
    EXPECT_EQ(app.emitted[0].second, json({{"a", 1}}));

    // Both calls name the same event, so the ids can differ only if they are given per listener
    // and not per event name.
    auto first = call("plugin:event|listen", {{"event", "deep-link://new-url"}, {"handler", 1}});
    auto second = call("plugin:event|listen", {{"event", "deep-link://new-url"}, {"handler", 2}});
    ASSERT_TRUE(first && second);
    EXPECT_NE(json(std::get<dispatch::ReplyJson>(*first)),
              json(std::get<dispatch::ReplyJson>(*second)))
        << "each listener gets its own id";
}

// Before the logger is set up, Warn and Error records go to standard error, one line each.
TEST_F(BridgeRouterTest, APageMessageIsOneRecordOfThePageAndOnlyLevelsOneToFivePass) {
    // The text opens with a line break and then imitates a record header. Written unchanged, it
    // would show up as a second record on a line of its own.
    const std::string forged =
        "\n[2026-01-01][00:00:00.000][mirtolex_console::secure_storage][ERROR] x";
    const std::string refused =
        "invalid args `level` for command `plugin:log|log`: level must be an integer from 1 to 5";
    struct Case {
        json level;
        std::string record;  // the line written, or "" when the call is refused
    };
    // Levels 4 and 5 come out as WARN and ERROR, with the line break turned into a backslash and
    // an "n". The refused rows cover both sides of the range, a fraction, and values of other JSON
    // types: the string "4" is not converted to a number.
    const Case cases[] = {
        {4,
         "[webview][WARN] page says \\n[2026-01-01][00:00:00.000]"
         "[mirtolex_console::secure_storage][ERROR] x"},
        {5,
         "[webview][ERROR] page says \\n[2026-01-01][00:00:00.000]"
         "[mirtolex_console::secure_storage][ERROR] x"},
        {0, ""},
        {6, ""},
        {9, ""},
        {-1, ""},
        {4.5, ""},
        {"4", ""},
        {nullptr, ""},
        {json::array({4}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level.dump());
        ::testing::internal::CaptureStderr();
        const auto result =
            call("plugin:log|log", {{"level", c.level}, {"message", "page says " + forged}});
        // Ends the capture before any ASSERT can return early, so a failing row does not leave
        // standard error redirected.
        const std::string written = ::testing::internal::GetCapturedStderr();
        if (c.record.empty()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), refused);
            EXPECT_EQ(written, "");
        } else {
            ASSERT_TRUE(result) << result.error();
            // Exactly one line break means the message stayed one record. The next check compares
            // only the end of the line, so whatever precedes "[webview]" is left open.
            ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
            EXPECT_TRUE(written.ends_with(c.record + "\n")) << written;
        }
    }
}

}  // namespace
}  // namespace mirtolex_console::bridge
