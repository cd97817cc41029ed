/*
 * Checks the platform helpers that need no window: the limit on page reloads, the origin check,
 * the generated page scripts and the window-state file. The first two are tables of inputs and
 * expected answers. The scripts are run in Node behind a small prelude that stands in for the web
 * view, and what they print is parsed as JSON and compared. Node must therefore be on the path,
 * and the script and state tests write under the temporary folder, with the process id in the
 * name.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/app_origin.h"
#include "platform/page_recovery.h"
#include "platform/page_script.h"
#include "platform/window_state.h"

namespace mirtolex_console::platform {
namespace {

using nlohmann::json;

// Three reloads may lie within any minute. At 60 s the reload made at 0 s is exactly a minute old
// and drops out, leaving those at 10 s and 20 s, so one more is allowed; at 65 s the reloads at
// 10, 20 and 60 s still count, so the loss is left alone.
TEST(PageRecovery, LoadsALostPageAgainAtMostThreeTimesAMinute) {
    using namespace std::chrono_literals;
    const PageRecovery::Clock::time_point start{};
    struct Case {
        std::chrono::seconds at;
        bool reloads;
    };
    // Losses at these times after the first: the fourth within a minute is left alone, and a
    // reload counts again once it is a minute old.
    const Case cases[] = {
        {0s, true},  {10s, true},  {20s, true}, {30s, false}, {59s, false},
        {60s, true}, {65s, false}, {70s, true}, {80s, true},  {200s, true},
    };
    // One object takes the whole table, so the rows depend on their order. The refused losses at
    // 30 s and 59 s must not count as reloads, or the one at 60 s would be refused too.
    PageRecovery recovery;
    for (const Case& c : cases)
        EXPECT_EQ(recovery.page_lost(start + c.at), c.reloads) << c.at.count() << " s";
}

TEST(AppOrigin, AcceptsOnlyTheAppsOwnOrigin) {
    struct Case {
        std::string_view uri;
        bool expected;
    };
    // After the host the text must end or go on with '/', '?' or '#'; a bare prefix comparison
    // would also let "localhost.evil", "localhostx" and a port through. The comparison is exact in
    // letter case, so an upper-case scheme is refused.
    const Case cases[] = {
        {"mzx://localhost", true},
        {"mzx://localhost/", true},
        {"mzx://localhost/index.html", true},
        {"mzx://localhost?x", true},
        {"mzx://localhost#y", true},
        {"mzx://localhost.evil/index.html", false},
        {"mzx://localhost:8080/index.html", false},
        {"mzx://localhostx/", false},
        {"mzx://other/index.html", false},
        {"MZX://localhost/", false},
        {"http://localhost/", false},
        {"https://mzx://localhost/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_app_origin(c.uri), c.expected) << c.uri;
}

// Runs a page script in Node with a recording `window`, returning what it printed.
std::string run_in_node(const std::string& prelude, const std::string& script) {
    auto file = std::filesystem::temp_directory_path() /
                ("mzx-script-" + std::to_string(::getpid()) + ".js");
    // The stream is a temporary, closed and flushed at the end of this statement, so Node finds
    // the whole script on disk.
    std::ofstream(file) << prelude << "\n" << script << "\n";
    std::string output;
    // Standard error is joined to the output, so a script that throws shows its message in the
    // text the test then fails to parse. If the pipe cannot be opened the pointer is null, the
    // loop below is skipped and the result is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        ::popen(("node " + file.string() + " 2>&1").c_str(), "r"), ::pclose);
    std::array<char, 4096> buffer;
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
    // Reading stops at the end of the output, so the script has been run by the time its file
    // goes.
    std::filesystem::remove(file);
    return output;
}

// The text holds what could end a string literal, a script element or a template, plus a line
// separator, a newline and a character beyond the basic plane. It has to come back unchanged both
// as a payload value and as an event name.
TEST(PageScript, CarriesHostileTextAsData) {
    const std::string hostile =
        "\");alert(1);(\"\\ \u2028 </script> ${x} `tick` \n\xF0\x9F\x99\x82";
    const json payload = {{"url", hostile}, {"n", 1}};
    const std::string prelude =
        "globalThis.window = {__MZX_DELIVER__: (e, p) => console.log(JSON.stringify([e, p])),"
        " dispatchEvent: (ev) => console.log(JSON.stringify([ev.type, ev.detail ?? null]))};"
        "globalThis.CustomEvent = class { constructor(t, i) { this.type = t; this.detail = "
        "i.detail; } };";

    auto delivered = run_in_node(prelude, shell_event_script("deep-link://new-url", payload));
    EXPECT_EQ(json::parse(delivered), json::array({"deep-link://new-url", payload}));

    auto dom = run_in_node(prelude, dom_event_script(hostile, json{{"state", "current"}}));
    EXPECT_EQ(json::parse(dom), json::array({hostile, {{"state", "current"}}}));

    // Without a detail the prelude prints null in its place, so the array keeps two elements.
    auto plain = run_in_node(prelude, dom_event_script("mzx:new-tab", std::nullopt));
    EXPECT_EQ(json::parse(plain), json::array({"mzx:new-tab", nullptr}));
}

// Node has fetch, Headers and Response; the DOM classes the bridge takes are stood in for.
const std::string bridge_prelude =
    "globalThis.window = globalThis; globalThis.document = {addEventListener() {}};"
    "globalThis.Node = class { get nodeType() { if (!(this instanceof Node)) throw new "
    "TypeError(); return 1; } };"
    "globalThis.Element = class extends Node { get tagName() { if (!(this instanceof Element)) "
    "throw new TypeError(); return 'DIV'; } closest() { return null; } };"
    "globalThis.posted = [];"
    "globalThis.webkit = {messageHandlers: {mzx: {postMessage: async (m) => { posted.push(m); "
    "return '{\"ok\":null}'; }}}};";

// The last element checks that the bridge object is not among the window's enumerable keys; the
// version text would break out of its string literal if it were pasted in unescaped.
TEST(PageScript, BridgeCarriesItsValuesAsData) {
    auto out =
        run_in_node(bridge_prelude, bridge_script("k\"ey", "linux", "12\"); x=(\"") +
                                        "console.log(JSON.stringify([window.__MZX__.desktop, "
                                        "window.__MZX__.platform, window.__MZX__.osVersion, "
                                        "Object.keys(window).includes('__MZX__')]));");
    EXPECT_EQ(json::parse(out), json::array({true, "linux", "12\"); x=(\"", false}));
}

// Undefined follows JSON's own rules: null inside an array, left out as an object member. A header
// that is not a string, here n, is left out as well, while a function among the arguments rejects
// the whole call.
TEST(PageScript, BridgePostsEachCallAsOneJsonTextAndNothingItCannotCarry) {
    auto out =
        run_in_node(bridge_prelude,
                    bridge_script("the-key", "linux", "12") +
                        "(async () => {"
                        "  const mzx = window.__MZX__;"
                        "  await mzx.invoke('echo', { a: [1, undefined], b: undefined, s: 'é' },"
                        "                   { headers: { h: 'v', n: 1 } });"
                        "  const refused = await mzx.invoke('echo', { f() {} }).catch(String);"
                        "  console.log(JSON.stringify({ posted, refused }));"
                        "})();");
    const json result = json::parse(out);
    // Two calls were made but only one message may have been recorded: the refusal has to come
    // before anything is posted. The assertion also guards the index used below.
    ASSERT_EQ(result["posted"].size(), 1u) << out;
    ASSERT_TRUE(result["posted"][0].is_string()) << out;
    EXPECT_EQ(json::parse(result["posted"][0].get<std::string>()),
              json({{"key", "the-key"},
                    {"cmd", "echo"},
                    {"args", {{"a", {1, nullptr}}, {"s", "é"}}},
                    {"headers", {{"h", "v"}}}}));
    EXPECT_EQ(result["refused"], "Command echo was not sent: its arguments hold a function.");
}

TEST(WindowStateFile, RoundTripsEachWindowAndForgetsWhatDoesNotRead) {
    auto file = std::filesystem::temp_directory_path() /
                ("mzx-window-state-" + std::to_string(::getpid())) / "window-state.json";
    // Clears what an earlier process with the same id may have left. The folder is then absent, so
    // the first save also has to create it.
    std::filesystem::remove_all(file.parent_path());
    WindowStateFile states(file);
    EXPECT_EQ(states.load("main"), std::nullopt);

    // Between them the two states give every flag both values, so a field that is lost or swapped
    // on the way through the file is likely to show. Saving the second must also keep the first.
    const WindowState main{900, 700, 10, 20, true, true, false, false};
    const WindowState other{640, 480, 0, 0, false, false, true, true};
    ASSERT_TRUE(states.save("main", main));
    ASSERT_TRUE(states.save("other", other));
    EXPECT_EQ(states.load("main"), main);
    EXPECT_EQ(states.load("other"), other);

    // Only the entry whose width is a string is lost; its neighbour in the same file still reads.
    // Text that is no JSON at all, further down, loses every entry without an error.
    std::ofstream(file) << R"({"main": {"width": "wide"}, "other": )" << json(other).dump() << "}";
    EXPECT_EQ(states.load("main"), std::nullopt);
    EXPECT_EQ(states.load("other"), other);

    std::ofstream(file) << "garbage";
    EXPECT_EQ(states.load("other"), std::nullopt);
    std::filesystem::remove_all(file.parent_path());
}

}  // namespace
}  // namespace mirtolex_console::platform
