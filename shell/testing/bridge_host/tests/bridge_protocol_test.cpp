/*
 * Exercises the bridge's wire rules without opening a socket: which authorization headers and
 * message calls are accepted, what text a command result turns into, and how pushed scripts are
 * numbered and dropped. Each test calls the protocol functions directly, three of them over a
 * table of cases. The tests share no state.
 */
#include "bridge_protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mirtolex_console::bridge_host {
namespace {

TEST(BridgeProtocol, OnlyTheExactBearerTokenPasses) {
    const std::string token = random_secret();
    struct Case {
        std::optional<std::string> header;
        bool passes;
    };
    // The refused rows are near misses: no scheme, a lower-case scheme, one character too many,
    // one dropped from the token's front. The match must therefore cover the whole header and
    // respect case.
    const Case cases[] = {
        {"Bearer " + token, true},
        {std::nullopt, false},
        {"", false},
        {token, false},
        {"bearer " + token, false},
        {"Bearer " + token + "0", false},
        {"Bearer " + token.substr(1), false},
        {"Bearer ", false},
    };
    for (const Case& each : cases) {
        // An absent header stays nullopt instead of becoming an empty view, so absence and
        // emptiness are tested as two different inputs.
        const auto header =
            each.header ? std::optional<std::string_view>(*each.header) : std::nullopt;
        EXPECT_EQ(bearer_matches(header, token), each.passes) << each.header.value_or("(none)");
    }
    // This header is exactly "Bearer " plus the token, so a plain comparison would accept it; an
    // empty token has to be refused on its own account.
    EXPECT_FALSE(bearer_matches("Bearer ", "")) << "an empty token never matches";
}

TEST(BridgeProtocol, SecretsAreFreshHex) {
    const std::string a = random_secret();
    // 64 hex digits spell 32 bytes.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A second call must differ, which a constant or cached secret would not.
    EXPECT_NE(a, random_secret());
}

TEST(BridgeProtocol, MessageCallsNeedTheLaunchKeyAndACommand) {
    const std::string key = "k1";
    struct Case {
        std::string text;
        bool read;
    };
    // A wrong type counts as a refusal just like a wrong value, and text that does not parse gives
    // an empty result, not an exception.
    const Case cases[] = {
        {R"({"key":"k1","cmd":"secret_get","args":{"key":"a"}})", true},
        {R"({"key":"k2","cmd":"secret_get","args":{}})", false},
        {R"({"cmd":"secret_get","args":{}})", false},
        {R"({"key":1,"cmd":"secret_get"})", false},
        {R"({"key":"k1","args":{}})", false},
        {R"({"key":"k1","cmd":7})", false},
        {R"(["k1","secret_get"])", false},
        {"not json", false},
    };
    for (const Case& each : cases)
        EXPECT_EQ(read_message_call(each.text, key).has_value(), each.read) << each.text;
}

TEST(BridgeProtocol, MessageCallCarriesArgumentsAndTextHeaders) {
    const auto call = read_message_call(
        R"({"key":"k","cmd":"attachment_save","args":{"url":"u","name":"n"},"headers":{"x-a":"1","x-b":2}})",
        "k");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->command, "attachment_save");
    EXPECT_EQ(std::get<nlohmann::json>(call->payload),
              (nlohmann::json{{"url", "u"}, {"name", "n"}}));
    // The numeric "x-b" is dropped, neither turned into text nor a reason to refuse the call.
    EXPECT_EQ(call->headers, (std::map<std::string, std::string>{{"x-a", "1"}}));

    // A call without "args" is still read, and its payload becomes an empty object, not null.
    const auto bare = read_message_call(R"({"key":"k","cmd":"update_staged"})", "k");
    ASSERT_TRUE(bare);
    EXPECT_EQ(std::get<nlohmann::json>(bare->payload), nlohmann::json::object());
}

TEST(BridgeProtocol, RepliesTakeTheShellsThreeForms) {
    struct Case {
        invoke::CommandResult result;
        std::string text;
    };
    // The replies are compared as exact text, so "b" before "a" also checks that keys keep their
    // insertion order. In the bytes row, 00 ff 10 encodes to "AP8Q" and the lone 41 to "QQ==".
    const Case cases[] = {
        {invoke::CommandValue{invoke::ReplyJson{{"b", 1}, {"a", 2}}}, R"({"ok":{"b":1,"a":2}})"},
        {invoke::CommandValue{invoke::ReplyJson(nullptr)}, R"({"ok":null})"},
        {invoke::CommandValue{invoke::RawBytes{0x00, 0xff, 0x10, 0x41}}, R"({"bytes":"AP8QQQ=="})"},
        {invoke::CommandValue{invoke::RawBytes{}}, R"({"bytes":""})"},
        {std::unexpected(std::string("Command x not found")), R"({"err":"Command x not found"})"},
    };
    for (const Case& each : cases) EXPECT_EQ(message_reply(each.result), each.text);
}

TEST(BridgeProtocol, ScriptLogKeepsTheNewestInOrder) {
    // With room for three, the fourth append drops "a", while numbering goes on from 1 to 4. Since
    // after(n) returns only entries numbered above n, after(0) starts at 2 and after(4) is empty.
    ScriptLog log(3);
    EXPECT_EQ(log.last(), 0u);
    EXPECT_TRUE(log.after(0).empty());
    for (const char* line : {"a", "b", "c", "d"}) log.append(line);
    EXPECT_EQ(log.last(), 4u);
    const auto kept = log.after(0);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].sequence, 2u);
    EXPECT_EQ(kept[0].script, "b");
    EXPECT_EQ(kept[2].script, "d");
    ASSERT_EQ(log.after(3).size(), 1u);
    EXPECT_EQ(log.after(3)[0].script, "d");
    EXPECT_TRUE(log.after(4).empty());
}

}  // namespace
}  // namespace mirtolex_console::bridge_host
