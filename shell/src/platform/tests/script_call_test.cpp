/*
 * Checks how the text of a script call becomes a request, above all when its strings hold lone
 * UTF-16 surrogates. Each row gives the raw text, whether it is to be accepted for the launch key
 * "k", which arguments are to be marked and how the payload is to look afterwards. A surrogate
 * that has no partner turns into U+FFFD, the bytes EF BF BD, so the payload stays valid UTF-8.
 */
#include "platform/script_call.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace mirtolex_console::platform {
namespace {

// What JSON.stringify writes for strings holding lone surrogates is a call of our page, whose
// odd argument is named; anything that is not such a call of this launch stays refused.
TEST(ScriptCall, LoneSurrogatesMarkTheirArgumentAndForgeriesStayRefused) {
    struct Case {
        const char* name;
        std::string text;
        bool read;
        // Names of the top-level arguments: a bad string nested in "config" marks "config", not
        // "clientId".
        std::set<std::string> invalid;
        std::string payload;  // as dumped, when read
    };
    const Case cases[] = {
        {"a well-formed call",
         R"({"key":"k","cmd":"secret_set","args":{"key":"a","value":"b"}})",
         true,
         {},
         R"({"key":"a","value":"b"})"},
        {"a pair is a character",
         R"({"key":"k","cmd":"c","args":{"value":"\ud83d\ude00"}})",
         true,
         {},
         "{\"value\":\"\xF0\x9F\x98\x80\"}"},
        {"a lone high surrogate",
         R"({"key":"k","cmd":"c","args":{"key":"a","value":"x\ud800y"}})",
         true,
         {"value"},
         "{\"key\":\"a\",\"value\":\"x\xEF\xBF\xBDy\"}"},
        {"a lone low surrogate",
         R"({"key":"k","cmd":"c","args":{"value":"\uDC00"}})",
         true,
         {"value"},
         "{\"value\":\"\xEF\xBF\xBD\"}"},
        {"two highs in a row",
         R"({"key":"k","cmd":"c","args":{"v":"\ud800\ud800\udc00"}})",
         true,
         {"v"},
         "{\"v\":\"\xEF\xBF\xBD\xF0\x90\x80\x80\"}"},
        {"deep inside an object argument",
         R"({"key":"k","cmd":"c","args":{"config":{"clientId":"\ud800"},"x":[1,"ok"]}})",
         true,
         {"config"},
         "{\"config\":{\"clientId\":\"\xEF\xBF\xBD\"},\"x\":[1,\"ok\"]}"},
        {"in an argument's name",
         R"({"key":"k","cmd":"c","args":{"\ud800":"v","ok":"w"}})",
         true,
         {"\xEF\xBF\xBD"},
         "{\"ok\":\"w\",\"\xEF\xBF\xBD\":\"v\"}"},
        {"after an escaped quote and backslash",
         R"({"key":"k","cmd":"c","args":{"a":"\"\\","b":"\ud800"}})",
         true,
         {"b"},
         R"({"a":"\"\\","b":"�"})"},
        {"a forged key with a lone surrogate",
         R"({"key":"k\ud800","cmd":"c","args":{}})",
         false,
         {},
         ""},
        {"another launch's key", R"({"key":"k2","cmd":"c","args":{"v":"\ud800"}})", false, {}, ""},
        {"no key at all", R"({"cmd":"c","args":{"v":"\ud800"}})", false, {}, ""},
        {"broken JSON besides", R"({"key":"k","cmd":"c","args":{"v":"\ud800"})", false, {}, ""},
        {"not JSON", "not json", false, {}, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto call = read_script_call(each.text, "k");
        // An assertion rather than an expectation, because the lines below read the request; a
        // mismatch ends the test at this row, which the trace names.
        ASSERT_EQ(call.has_value(), each.read);
        if (!call) continue;
        EXPECT_EQ(call->invalid_text_arguments, each.invalid);
        // The JSON library keeps object members sorted by key, so the expected text has "ok"
        // before the replaced name, whatever order the call used. Dumping would throw if a string
        // were not valid UTF-8.
        EXPECT_EQ(std::get<nlohmann::json>(call->payload).dump(), each.payload);
    }
}

// Only "x-a" is left: the header with the surrogate is dropped, and so is the one holding a
// number. Neither marks an argument, and the call is accepted although it has no args.
TEST(ScriptCall, AHeaderWithALoneSurrogateIsDropped) {
    const auto call = read_script_call(
        R"({"key":"k","cmd":"c","headers":{"x-a":"1","x-b":"\ud800","x-c":2}})", "k");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->headers, (std::map<std::string, std::string>{{"x-a", "1"}}));
    EXPECT_TRUE(call->invalid_text_arguments.empty());
}

}  // namespace
}  // namespace mirtolex_console::platform
