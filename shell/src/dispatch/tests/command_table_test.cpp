/*
 * Exercises the path of a call from name lookup through argument taking, the choice of thread and
 * the conversion of the result. A table of echoing bodies carries the application's command names,
 * so a reply shows what the adapters passed on. The call helper runs one request through a real
 * dispatcher and runtime and waits for the answer; tests about threads build their own tables and
 * block or count inside the bodies. Error texts are compared word for word, because they are what
 * the page receives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <thread>

#include "dispatch/command_adapter.h"
#include "dispatch/dispatcher.h"

namespace mirtolex_console::dispatch {
namespace {

using nlohmann::json;

struct TestAuthConfig {
    std::string client_id;
    std::optional<std::string> auth_url;
};

// Found by the JSON library when an adapter decodes a TestAuthConfig. at() throws for a missing
// clientId or a value that is not an object, and CommandArguments::decode turns that exception
// into an error text.
void from_json(const json& value, TestAuthConfig& config) {
    value.at("clientId").get_to(config.client_id);
    // A missing authUrl and a null one both leave the optional empty; any other non-string throws
    // in get.
    if (auto url = value.find("authUrl"); url != value.end() && !url->is_null()) {
        config.auth_url = url->get<std::string>();
    }
}

// Bodies that echo what they received, so a test sees exactly what a real body would get.
using Echo = std::expected<ReplyJson, std::string>;

Echo no_arguments() { return ReplyJson::object(); }
Echo one_text(const std::string& name, const std::string& value) {
    return ReplyJson{{name, value}};
}

// Managed state for auth_begin: without a registered Counter its adapter fails before the body
// runs.
struct Counter {
    int calls = 0;
};

// Every command of the application with its real argument keys and run mode.
CommandTable full_table() {
    return CommandTable({
        {"auth_begin", RunMode::Task,
         adapter_for(
             [](Counter& counter, const TestAuthConfig& config) -> Echo {
                 // The parameter is a non-const reference, so this compiles only because the
                 // adapter passes the registered object itself and not a temporary copy.
                 ++counter.calls;
                 // An absent URL is written as an explicit null, so the reply keeps both members.
                 return ReplyJson{
                     {"clientId", config.client_id},
                     {"authUrl", config.auth_url ? ReplyJson(*config.auth_url) : nullptr}};
             },
             managed<Counter>(), required<TestAuthConfig>("config"))},
        {"secret_set", RunMode::Sync,
         adapter_for(
             [](const std::string& key, const std::string& value) -> Echo {
                 return ReplyJson{{"key", key}, {"value", value}};
             },
             required<std::string>("key"), required<std::string>("value"))},
        {"secret_get", RunMode::Sync,
         adapter_for([](const std::string& key) { return one_text("key", key); },
                     required<std::string>("key"))},
        {"auth_refresh", RunMode::Task,
         adapter_for(
             [](const TestAuthConfig& config, const std::string& token,
                const std::optional<std::string>& organization) -> Echo {
                 return ReplyJson{
                     {"clientId", config.client_id},
                     {"refreshToken", token},
                     {"organizationId", organization ? ReplyJson(*organization) : nullptr}};
             },
             required<TestAuthConfig>("config"), required<std::string>("refreshToken"),
             optional<std::string>("organizationId"))},
        {"auth_complete", RunMode::Task,
         adapter_for(
             [](const std::string& code, const std::string& state) -> Echo {
                 return ReplyJson{{"code", code}, {"callbackState", state}};
             },
             required<std::string>("code"), required<std::string>("callbackState"))},
        {"secret_delete", RunMode::Sync,
         adapter_for([](const std::string& key) { return one_text("key", key); },
                     required<std::string>("key"))},
        {"update_staged", RunMode::Sync, adapter_for(no_arguments)},
        {"attachment_put", RunMode::Task,
         adapter_for(
             [](std::optional<std::span<const std::uint8_t>> body,
                const std::map<std::string, std::string>& headers) -> Echo {
                 // The map compares keys exactly, so the header name must arrive in lower case.
                 auto target = headers.find("x-mzx-attachment-target");
                 // Checked before the body, so a call that lacks both gets this text.
                 if (target == headers.end())
                     return std::unexpected("The upload target is missing.");
                 // Empty only for a JSON payload; a bytes payload of length zero is a present span
                 // of size 0.
                 if (!body) return std::unexpected("The upload body must be raw bytes.");
                 return ReplyJson{{"target", target->second}, {"bytes", body->size()}};
             },
             raw_body(), request_headers())},
        {"attachment_save", RunMode::Task,
         adapter_for(
             [](const std::string& url, const std::string& name) -> Echo {
                 return ReplyJson{{"url", url}, {"name", name}};
             },
             required<std::string>("url"), required<std::string>("name"))},
        {"attachment_fetch", RunMode::Task,
         adapter_for([](const std::string& url) { return one_text("url", url); },
                     required<std::string>("url"))},
        {"auth_redirect_uri", RunMode::Sync, adapter_for(no_arguments)},
        {"open_external_url", RunMode::Sync,
         adapter_for([](const std::string& url) { return one_text("url", url); },
                     required<std::string>("url"))},
        {"restart_to_update", RunMode::Sync, adapter_for(no_arguments)},
        {"local_sessions_list", RunMode::TaskAndPool, adapter_for(no_arguments)},
        {"diagnostics_log_tail", RunMode::TaskAndPool,
         adapter_for([]() -> std::expected<RawBytes, std::string> {
             // Bytes rather than JSON, to take the branch of to_command_result that leaves a
             // RawBytes result as it is.
             return RawBytes{'l', 'o', 'g'};
         })},
        {"local_session_compress", RunMode::TaskAndPool,
         adapter_for([](const std::string& id) { return one_text("sessionId", id); },
                     required<std::string>("sessionId"))},
        {"diagnostics_clear_panic", RunMode::Sync, adapter_for(no_arguments)},
        {"diagnostics_pending_panic", RunMode::Sync, adapter_for(no_arguments)},
    });
}

// An adapter written by hand, for a test that looks up rows and never calls them.
CommandResult answers_empty(const CommandArguments&, ManagedState&) {
    return CommandValue{ReplyJson::object()};
}

TEST(CommandTable, FindsEveryCommandByItsExactName) {
    const CommandTable table = full_table();
    ASSERT_EQ(table.rows().size(), 18u);
    for (const CommandRow& row : table.rows()) {
        const CommandRow* found = table.find(row.name);
        ASSERT_NE(found, nullptr) << row.name;
        // Comparing addresses shows that find returns the table's own row; it would also fail for
        // a second row of the same name, since find stops at the first.
        EXPECT_EQ(found, &row) << row.name;
    }
}

TEST(CommandTable, RefusesNamesThatOnlyResembleACommand) {
    const CommandTable table = full_table();
    // Near misses take both ways out of find. The 11-byte names have no bucket and fail at once;
    // the 10-byte ones share a bucket with auth_begin, secret_set and secret_get and fail on the
    // bytes. The last entry gives its length because a plain literal would end at the NUL, leaving
    // 6 bytes instead of 10.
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
    CommandTable table({{"abc", RunMode::Sync, answers_empty},
                        {"abd", RunMode::Sync, answers_empty},
                        {"abd", RunMode::Task, answers_empty}});
    ASSERT_NE(table.find("abd"), nullptr);
    // All three names are 3 bytes long, so their bucket holds 0, 1, 2: the scan passes abc and
    // stops at index 1, never reaching 2.
    EXPECT_EQ(table.find("abd"), &table.rows()[1]);
}

struct ExtractionCase {
    const char* label;
    std::string command;
    std::variant<json, RawBytes> payload;
    std::map<std::string, std::string> headers;
    // Either the reply as JSON or the exact error text.
    std::expected<json, std::string> expected;
};

// Runs one call to its end on a real runtime and returns what the page would receive.
CommandResult call(const CommandTable& table, InvokeRequest request) {
    // Declared before the runtime so that it is destroyed after it: a queued task refers to the
    // state, and the runtime's destructor joins its threads first.
    ManagedState state;
    state.manage<Counter>();
    AsyncRuntime runtime(2, 2);
    Dispatcher dispatcher(table, state, runtime);
    std::promise<CommandResult> reply;
    bool handled = dispatcher.dispatch(std::move(request),
                                       [&](CommandResult result) { reply.set_value(result); });
    // Without a handler nothing will set the promise, so waiting on it would block forever.
    if (!handled) return std::unexpected("not handled");
    return reply.get_future().get();
}

TEST(CommandArguments, TakesArgumentsWithTheBridgeTexts) {
    const json config = {{"clientId", "client_1"}};
    // A few cases turn on small differences. A null key is found, so required reports its type,
    // while an absent key is missing. An array payload has no keys and reads as missing too. With
    // only a numeric value given, secret_set complains about key, its first parameter. RawBytes(5,
    // 0xff) uses parentheses for five equal bytes; braces would make two bytes.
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
        {"object argument decoded",
         "auth_begin",
         json{{"config", {{"clientId", "c"}, {"authUrl", "https://a"}}}},
         {},
         json{{"clientId", "c"}, {"authUrl", "https://a"}}},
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
        // Each call builds its own state and runtime, so no case depends on one before it.
        CommandResult result = call(table, {c.command, c.payload, c.headers});
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << c.label << ": " << result.error();
            ASSERT_TRUE(std::holds_alternative<ReplyJson>(*result)) << c.label;
            // Converting to the plain JSON type makes the comparison ignore the order in which
            // members were written.
            EXPECT_EQ(json(std::get<ReplyJson>(*result)), *c.expected) << c.label;
        } else {
            ASSERT_FALSE(result.has_value()) << c.label;
            EXPECT_EQ(result.error(), c.expected.error()) << c.label;
        }
    }
}

// The bridge marks arguments the page sent with a lone surrogate; a command refuses the first
// it takes, by name, and one it does not take changes nothing.
TEST(Dispatcher, RefusesAnArgumentOfInvalidTextByItsName) {
    const std::string invalid_text =
        "invalid text: it holds a lone UTF-16 surrogate, which is no character";
    struct Case {
        const char* label;
        std::string command;
        json payload;
        std::set<std::string> invalid;
        std::expected<json, std::string> expected;
    };
    // The payload strings are well formed and would decode, so a refusal can come only from the
    // marks. In the last case local_sessions_list has no specs, so find is never asked about extra
    // and its mark has no effect.
    const Case cases[] = {
        {"the second argument",
         "secret_set",
         json{{"key", "k"}, {"value", "\xEF\xBF\xBD"}},
         {"value"},
         std::unexpected("invalid args `value` for command `secret_set`: " + invalid_text)},
        {"the first of two, in parameter order",
         "secret_set",
         json{{"key", "\xEF\xBF\xBD"}, {"value", "\xEF\xBF\xBD"}},
         {"value", "key"},
         std::unexpected("invalid args `key` for command `secret_set`: " + invalid_text)},
        {"a key the command does not take",
         "local_sessions_list",
         json{{"extra", "\xEF\xBF\xBD"}},
         {"extra"},
         json::object()},
    };
    const CommandTable table = full_table();
    for (const Case& c : cases) {
        InvokeRequest request{c.command, c.payload, {}};
        request.invalid_text_arguments = c.invalid;
        CommandResult result = call(table, std::move(request));
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << c.label << ": " << result.error();
            EXPECT_EQ(json(std::get<ReplyJson>(*result)), *c.expected) << c.label;
        } else {
            ASSERT_FALSE(result.has_value()) << c.label;
            EXPECT_EQ(result.error(), c.expected.error()) << c.label;
        }
    }
}

TEST(Dispatcher, AnswersRawBytesAsBytes) {
    // The temporary table lives until this statement ends, and call returns only after the runtime
    // has joined, so the row pointer in the task stays valid.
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
    // The name differs only in the case of its first letter. dispatch returns before it builds a
    // task, so nothing is queued that could set answered later.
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

    // Makes an adapter that stores the id of the thread it runs on. The write comes before the
    // reply, so the id may be read once the reply has been given.
    auto ran_on = [](std::thread::id* where) {
        return [where](const CommandArguments&, ManagedState&) -> CommandResult {
            *where = std::this_thread::get_id();
            return CommandValue{ReplyJson(nullptr)};
        };
    };
    std::thread::id sync_thread, pool_thread;
    CommandTable table({
        {"sync", RunMode::Sync, ran_on(&sync_thread)},
        {"hold", RunMode::Task,
         [&](const CommandArguments&, ManagedState&) -> CommandResult {
             std::unique_lock lock(mutex);
             // Counted under the mutex and announced, so the test can tell when both workers are
             // inside.
             ++blocked_workers;
             changed.notify_all();
             // Waiting gives up the mutex, which lets the second hold enter and the test take the
             // lock, but the worker thread stays occupied.
             changed.wait(lock, [&] { return release_workers; });
             return CommandValue{ReplyJson(nullptr)};
         }},
        {"pool", RunMode::TaskAndPool, ran_on(&pool_thread)},
    });
    ManagedState state;
    // Two workers match the two holds below; the single blocking thread is what remains for the
    // pool command.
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
        // Without this wait the pool command could run before the workers are full, and the test
        // would prove nothing.
        changed.wait(lock, [&] { return blocked_workers == 2; });
    }
    std::promise<void> pool_done;
    dispatcher.dispatch({"pool", json::object(), {}},
                        [&](CommandResult) { pool_done.set_value(); });
    // The time limit turns a pool command stuck behind the holds into a failure. EXPECT rather
    // than ASSERT lets the test go on to release the workers; leaving early would have the
    // runtime's destructor join threads that never finish.
    EXPECT_EQ(pool_done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(pool_thread, caller);

    {
        // Set under the mutex so that a hold between testing the flag and going to sleep cannot
        // miss the notification.
        std::scoped_lock lock(mutex);
        release_workers = true;
    }
    changed.notify_all();
    // Keeps the promises alive until both holds have answered through them.
    for (auto& done : holds_done) done.get_future().wait();
}

TEST(Dispatcher, RunsSerialCommandsOneAtATimeInCallOrderOffTheCaller) {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running = 0;
    std::atomic<int> most_at_once = 0;
    std::atomic<bool> on_caller = false;
    const auto caller = std::this_thread::get_id();
    CommandTable table({
        {"serial", RunMode::Serial,
         [&](const CommandArguments& args, ManagedState&) -> CommandResult {
             // Counts this body too, so a value of 2 would mean two bodies overlapped.
             int now = ++running;
             most_at_once = std::max(most_at_once.load(), now);
             if (std::this_thread::get_id() == caller) on_caller = true;
             // Widens the time in which a second body could overlap this one.
             std::this_thread::sleep_for(std::chrono::milliseconds(2));
             // The call's own number, taken from its payload, identifies it in the recorded order.
             auto index = args.required<int>("index");
             {
                 std::scoped_lock lock(mutex);
                 order.push_back(*index);
             }
             --running;
             return CommandValue{ReplyJson(nullptr)};
         }},
    });
    ManagedState state;
    // With four blocking threads, overlap and reordering would be possible if the strand did not
    // prevent them.
    AsyncRuntime runtime(2, 4);
    Dispatcher dispatcher(table, state, runtime);

    constexpr int calls = 20;
    // Sized before the first call, because responders index into the vector from other threads
    // while the loop still runs.
    std::vector<std::promise<void>> done(calls);
    for (int i = 0; i < calls; ++i) {
        dispatcher.dispatch({"serial", json{{"index", i}}, {}},
                            [&done, i](CommandResult) { done[i].set_value(); });
    }
    // After this the last body has finished with order, so it can be read without the mutex.
    for (auto& each : done) each.get_future().wait();

    std::vector<int> expected(calls);
    std::iota(expected.begin(), expected.end(), 0);
    // Equal to 0 through 19 only if no call overtook another or was dropped.
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most_at_once.load(), 1);
    EXPECT_FALSE(on_caller.load());
}

// Members are declared against alphabetical order, so sorted output would differ: alpha would come
// first.
struct OrderedRecord {
    std::string zeta = "z";
    int alpha = 1;
};
// This overload makes ReplyJson constructible from the record, so to_command_result builds the
// reply directly and the written order survives.
void to_json(ReplyJson& out, const OrderedRecord& record) {
    out = ReplyJson{{"zeta", record.zeta}, {"alpha", record.alpha}};
}
struct PlainRecord {
    int b = 2;
};
// Only the plain JSON type is offered, so the record cannot become a ReplyJson directly and takes
// the last branch of to_command_result.
void to_json(json& out, const PlainRecord& record) { out = json{{"b", record.b}}; }

TEST(CommandResult, KeepsTheMemberOrderABodyWrote) {
    auto ordered = to_command_result(std::expected<OrderedRecord, std::string>(OrderedRecord{}));
    // Compares the dumped text, as comparing plain JSON values would not see the order.
    EXPECT_EQ(std::get<ReplyJson>(*ordered).dump(), R"({"zeta":"z","alpha":1})");
    auto plain = to_command_result(std::expected<PlainRecord, std::string>(PlainRecord{}));
    EXPECT_EQ(std::get<ReplyJson>(*plain).dump(), R"({"b":2})");
}

TEST(CommandResult, ConvertsBodyResultsToReplies) {
    using Text = std::optional<std::string>;
    auto reply = [](CommandResult result) { return json(std::get<ReplyJson>(*result)); };
    EXPECT_EQ(reply(to_command_result(std::expected<std::nullptr_t, std::string>(nullptr))),
              json(nullptr));
    // An empty optional gives the same null as a body that returns nullptr.
    EXPECT_EQ(reply(to_command_result(std::expected<Text, std::string>(std::nullopt))),
              json(nullptr));
    EXPECT_EQ(reply(to_command_result(std::expected<Text, std::string>("v"))), json("v"));
    EXPECT_EQ(
        std::get<RawBytes>(*to_command_result(std::expected<RawBytes, std::string>(RawBytes{1}))),
        RawBytes{1});
    // The error is passed on before the type of the value is looked at, so it reads the same for
    // any result type.
    EXPECT_EQ(to_command_result(std::expected<json, std::string>(std::unexpected("No."))).error(),
              "No.");
}

}  // namespace
}  // namespace mirtolex_console::dispatch
