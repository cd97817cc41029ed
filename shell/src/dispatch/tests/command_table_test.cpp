#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "dispatch/dispatcher.h"

namespace mirtolex_console::dispatch {
namespace {

using nlohmann::json;

struct TestAuthConfig {
    std::string client_id;
    std::optional<std::string> auth_url;
};

void from_json(const json& value, TestAuthConfig& config) {
    value.at("clientId").get_to(config.client_id);
    if (auto url = value.find("authUrl"); url != value.end() && !url->is_null()) {
        config.auth_url = url->get<std::string>();
    }
}

// Echoes what the adapter took out, so a test sees exactly what a body would receive.
template <typename... Fields>
CommandResult echo(Fields&&... fields) {
    json out = json::object();
    ((out[fields.first] = fields.second), ...);
    return CommandValue{out};
}

#define TAKE(var, expr) \
    auto var = (expr);  \
    if (!var) return std::unexpected(std::move(var.error()))

CommandResult no_arguments(const CommandArguments&, ManagedState&) { return echo(); }

CommandResult takes_key(const CommandArguments& args, ManagedState&) {
    TAKE(key, args.required<std::string>("key"));
    return echo(std::pair{"key", *key});
}

CommandResult takes_url(const CommandArguments& args, ManagedState&) {
    TAKE(url, args.required<std::string>("url"));
    return echo(std::pair{"url", *url});
}

// Every command of the application with its real argument keys and run mode.
CommandTable full_table() {
    return CommandTable({
        {"auth_begin", RunMode::Task,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             TAKE(config, args.required<TestAuthConfig>("config"));
             return echo(std::pair{"clientId", config->client_id});
         }},
        {"secret_set", RunMode::Sync,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             TAKE(key, args.required<std::string>("key"));
             TAKE(value, args.required<std::string>("value"));
             return echo(std::pair{"key", *key}, std::pair{"value", *value});
         }},
        {"secret_get", RunMode::Sync, takes_key},
        {"auth_refresh", RunMode::Task,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             TAKE(config, args.required<TestAuthConfig>("config"));
             TAKE(token, args.required<std::string>("refreshToken"));
             TAKE(organization, args.optional<std::string>("organizationId"));
             return echo(
                 std::pair{"clientId", json(config->client_id)},
                 std::pair{"refreshToken", json(*token)},
                 std::pair{"organizationId", *organization ? json(**organization) : json(nullptr)});
         }},
        {"auth_complete", RunMode::Task,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             TAKE(code, args.required<std::string>("code"));
             TAKE(state, args.required<std::string>("callbackState"));
             return echo(std::pair{"code", *code}, std::pair{"callbackState", *state});
         }},
        {"secret_delete", RunMode::Sync, takes_key},
        {"update_staged", RunMode::Sync, no_arguments},
        {"attachment_put", RunMode::Task,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             auto target = args.headers().find("x-mzx-attachment-target");
             if (target == args.headers().end())
                 return std::unexpected("The upload target is missing.");
             return echo(std::pair{"target", target->second},
                         std::pair{"bytes", args.body().size()});
         }},
        {"attachment_save", RunMode::Task,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             TAKE(url, args.required<std::string>("url"));
             TAKE(name, args.required<std::string>("name"));
             return echo(std::pair{"url", *url}, std::pair{"name", *name});
         }},
        {"attachment_fetch", RunMode::Task, takes_url},
        {"auth_redirect_uri", RunMode::Sync, no_arguments},
        {"open_external_url", RunMode::Sync, takes_url},
        {"restart_to_update", RunMode::Sync, no_arguments},
        {"local_sessions_list", RunMode::TaskAndPool, no_arguments},
        {"diagnostics_log_tail", RunMode::TaskAndPool,
         [](const CommandArguments&, ManagedState&) -> CommandResult {
             return CommandValue{RawBytes{'l', 'o', 'g'}};
         }},
        {"local_session_compress", RunMode::TaskAndPool,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             TAKE(id, args.required<std::string>("sessionId"));
             return echo(std::pair{"sessionId", *id});
         }},
        {"diagnostics_clear_panic", RunMode::Sync, no_arguments},
        {"diagnostics_pending_panic", RunMode::Sync, no_arguments},
    });
}

TEST(CommandTable, FindsEveryCommandByItsExactName) {
    const CommandTable table = full_table();
    ASSERT_EQ(table.rows().size(), 18u);
    for (const CommandRow& row : table.rows()) {
        const CommandRow* found = table.find(row.name);
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found, &row) << row.name;
    }
}

TEST(CommandTable, RefusesNamesThatOnlyResembleACommand) {
    const CommandTable table = full_table();
    for (std::string_view name : std::initializer_list<std::string_view>{
             "Secret_get",                  // case of the first letter
             "SECRET_GET",                  // every letter
             "secret_Get",                  // a middle letter
             "secret_gets",                 // one character more
             "secret_ge",                   // one character less (length 9 has no command)
             "secret_got",                  // same length, other bytes
             " secret_get",                 // leading space
             "secret_get\n",                // trailing newline
             "",                            // empty
             "diagnostics_pending_panic_",  // a long name plus one
             "plugin:log|log",              // plug-in commands never reach the table
             std::string_view("secret\0get", 10),
         }) {
        EXPECT_EQ(table.find(name), nullptr) << '"' << name << '"';
    }
}

TEST(CommandTable, MatchesSameLengthNamesInTableOrder) {
    // Two rows share a name: the first in table order wins.
    CommandTable table({{"abc", RunMode::Sync, no_arguments},
                        {"abd", RunMode::Sync, no_arguments},
                        {"abd", RunMode::Task, no_arguments}});
    ASSERT_NE(table.find("abd"), nullptr);
    EXPECT_EQ(table.find("abd"), &table.rows()[1]);
}

struct ExtractionCase {
    const char* label;
    std::string command;
    std::variant<json, RawBytes> payload;
    std::map<std::string, std::string> headers;
    std::expected<json, std::string> expected;
};

// Runs one call to its end on a real runtime and returns what the page would receive.
CommandResult call(const CommandTable& table, InvokeRequest request) {
    ManagedState state;
    AsyncRuntime runtime(2, 2);
    Dispatcher dispatcher(table, state, runtime);
    std::promise<CommandResult> reply;
    bool handled = dispatcher.dispatch(std::move(request),
                                       [&](CommandResult result) { reply.set_value(result); });
    if (!handled) return std::unexpected("not handled");
    return reply.get_future().get();
}

TEST(CommandArguments, TakesArgumentsWithTheBridgeTexts) {
    const json config = {{"clientId", "client_1"}};
    const std::vector<ExtractionCase> cases = {
        {"required string present", "secret_get", json{{"key", "k1"}}, {}, json{{"key", "k1"}}},
        {"required key absent",
         "secret_get",
         json::object(),
         {},
         std::unexpected("invalid args `key` for command `secret_get`: command secret_get missing "
                         "required key key")},
        {"required key null",
         "secret_get",
         json{{"key", nullptr}},
         {},
         std::unexpected("invalid args `key` for command `secret_get`: type must be string, but "
                         "is null")},
        {"required key ill-typed",
         "secret_delete",
         json{{"key", 7}},
         {},
         std::unexpected("invalid args `key` for command `secret_delete`: type must be string, but "
                         "is number")},
        {"second key missing after the first",
         "secret_set",
         json{{"key", "k"}},
         {},
         std::unexpected("invalid args `value` for command `secret_set`: command secret_set "
                         "missing required key value")},
        {"first failing key wins",
         "secret_set",
         json{{"value", 1}},
         {},
         std::unexpected("invalid args `key` for command `secret_set`: command secret_set "
                         "missing required key key")},
        {"bytes payload to a named-argument command",
         "secret_set",
         RawBytes{1, 2, 3},
         {},
         std::unexpected("invalid args `key` for command `secret_set`: command secret_set "
                         "expected a value for key key but the IPC call used a bytes payload")},
        {"optional key absent",
         "auth_refresh",
         json{{"config", config}, {"refreshToken", "r"}},
         {},
         json{{"clientId", "client_1"}, {"refreshToken", "r"}, {"organizationId", nullptr}}},
        {"optional key null",
         "auth_refresh",
         json{{"config", config}, {"refreshToken", "r"}, {"organizationId", nullptr}},
         {},
         json{{"clientId", "client_1"}, {"refreshToken", "r"}, {"organizationId", nullptr}}},
        {"optional key present",
         "auth_refresh",
         json{{"config", config}, {"refreshToken", "r"}, {"organizationId", "org_1"}},
         {},
         json{{"clientId", "client_1"}, {"refreshToken", "r"}, {"organizationId", "org_1"}}},
        {"optional key ill-typed",
         "auth_refresh",
         json{{"config", config}, {"refreshToken", "r"}, {"organizationId", false}},
         {},
         std::unexpected("invalid args `organizationId` for command `auth_refresh`: type must be "
                         "string, but is boolean")},
        {"required key after an object",
         "auth_refresh",
         json{{"config", config}},
         {},
         std::unexpected("invalid args `refreshToken` for command `auth_refresh`: command "
                         "auth_refresh missing required key refreshToken")},
        {"object argument missing a field",
         "auth_begin",
         json{{"config", json::object()}},
         {},
         std::unexpected("invalid args `config` for command `auth_begin`: key 'clientId' not "
                         "found")},
        {"object argument of the wrong type",
         "auth_begin",
         json{{"config", "x"}},
         {},
         std::unexpected("invalid args `config` for command `auth_begin`: cannot use at() with "
                         "string")},
        {"extra keys ignored",
         "local_sessions_list",
         json{{"unexpected", 1}, {"more", "x"}},
         {},
         json::object()},
        {"payload that is not an object",
         "secret_get",
         json::array({"key"}),
         {},
         std::unexpected("invalid args `key` for command `secret_get`: command secret_get missing "
                         "required key key")},
        {"raw body with its target header",
         "attachment_put",
         RawBytes(5, 0xff),
         {{"x-mzx-attachment-target", R"({"url":"https://x"})"}},
         json{{"target", R"({"url":"https://x"})"}, {"bytes", 5}}},
        {"raw body without its header",
         "attachment_put",
         RawBytes(1, 0),
         {},
         std::unexpected("The upload target is missing.")},
        {"pool command with arguments",
         "local_session_compress",
         json{{"sessionId", "s-1"}},
         {},
         json{{"sessionId", "s-1"}}},
    };
    const CommandTable table = full_table();
    for (const ExtractionCase& c : cases) {
        CommandResult result = call(table, {c.command, c.payload, c.headers});
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << c.label << ": " << result.error();
            ASSERT_TRUE(std::holds_alternative<json>(*result)) << c.label;
            EXPECT_EQ(std::get<json>(*result), *c.expected) << c.label;
        } else {
            ASSERT_FALSE(result.has_value()) << c.label;
            EXPECT_EQ(result.error(), c.expected.error()) << c.label;
        }
    }
}

TEST(Dispatcher, AnswersRawBytesAsBytes) {
    CommandResult result = call(full_table(), {"diagnostics_log_tail", json::object(), {}});
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<RawBytes>(*result));
    EXPECT_EQ(std::get<RawBytes>(*result), (RawBytes{'l', 'o', 'g'}));
}

TEST(Dispatcher, ReportsAnUnknownNameAsNotHandledWithoutAnswering) {
    const CommandTable table = full_table();
    ManagedState state;
    AsyncRuntime runtime(1, 1);
    Dispatcher dispatcher(table, state, runtime);
    bool answered = false;
    EXPECT_FALSE(dispatcher.dispatch({"Secret_get", json::object(), {}},
                                     [&](CommandResult) { answered = true; }));
    EXPECT_FALSE(answered);
}

TEST(Dispatcher, RunsEachModeWhereItBelongs) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release_workers = false;
    std::atomic<int> blocked_workers = 0;
    const auto caller = std::this_thread::get_id();

    auto ran_on = [](std::thread::id* where) {
        return [where](const CommandArguments&, ManagedState&) -> CommandResult {
            *where = std::this_thread::get_id();
            return CommandValue{json(nullptr)};
        };
    };
    std::thread::id sync_thread, pool_thread;
    CommandTable table({
        {"sync", RunMode::Sync, ran_on(&sync_thread)},
        {"hold", RunMode::Task,
         [&](const CommandArguments&, ManagedState&) -> CommandResult {
             std::unique_lock lock(mutex);
             ++blocked_workers;
             changed.notify_all();
             changed.wait(lock, [&] { return release_workers; });
             return CommandValue{json(nullptr)};
         }},
        {"pool", RunMode::TaskAndPool, ran_on(&pool_thread)},
    });
    ManagedState state;
    AsyncRuntime runtime(2, 1);
    Dispatcher dispatcher(table, state, runtime);

    bool sync_answered = false;
    dispatcher.dispatch({"sync", json::object(), {}}, [&](CommandResult) { sync_answered = true; });
    EXPECT_TRUE(sync_answered) << "a sync command answers before dispatch returns";
    EXPECT_EQ(sync_thread, caller);

    // Occupy every worker; a pool command must still run, on a thread of its own.
    std::promise<void> holds_done[2];
    for (auto& done : holds_done) {
        dispatcher.dispatch({"hold", json::object(), {}},
                            [&done](CommandResult) { done.set_value(); });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return blocked_workers == 2; });
    }
    std::promise<void> pool_done;
    dispatcher.dispatch({"pool", json::object(), {}},
                        [&](CommandResult) { pool_done.set_value(); });
    EXPECT_EQ(pool_done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(pool_thread, caller);

    {
        std::scoped_lock lock(mutex);
        release_workers = true;
    }
    changed.notify_all();
    for (auto& done : holds_done) done.get_future().wait();
}

TEST(CommandResult, ConvertsBodyResultsToReplies) {
    using Bytes = RawBytes;
    EXPECT_EQ(
        std::get<json>(*to_command_result(std::expected<std::nullptr_t, std::string>(nullptr))),
        json(nullptr));
    EXPECT_EQ(std::get<json>(*to_command_result(
                  std::expected<std::optional<std::string>, std::string>(std::nullopt))),
              json(nullptr));
    EXPECT_EQ(std::get<json>(
                  *to_command_result(std::expected<std::optional<std::string>, std::string>("v"))),
              json("v"));
    EXPECT_EQ(std::get<Bytes>(*to_command_result(std::expected<Bytes, std::string>(Bytes{1}))),
              Bytes{1});
    EXPECT_EQ(to_command_result(std::expected<json, std::string>(std::unexpected("No."))).error(),
              "No.");
}

}  // namespace
}  // namespace mirtolex_console::dispatch
