/*
 * Pins the exact text of the content security policy and the way script hashes are added to it. A
 * small parser splits a policy into directives so that names, sources and their order can be
 * compared one by one. The policy is first built from a made-up deployment, then from the
 * product's own, and finally short handwritten policies exercise the insertion of hashes. Order is
 * part of what is checked: several tests pick directives and sources by index.
 */
#include "config/content_security_policy.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <vector>

#include "config/app_config.h"
#include "config/asset_table.h"

namespace mirtolex_console::config {
namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Splits at "; " and then at white space; the first word is the name. In "img-src 'self'; base-uri
// 'none'" the separator is found at 14, so the next directive starts at 16. The last directive has
// no separator and ends at the end of the string, which moves start past the size and ends the
// loop. An empty policy gives no directives.
std::vector<Directive> parse(const std::string& policy) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    while (start < policy.size()) {
        auto end = policy.find("; ", start);
        if (end == std::string::npos) end = policy.size();
        std::istringstream words(policy.substr(start, end - start));
        Directive directive;
        words >> directive.name;
        for (std::string source; words >> source;) directive.sources.push_back(source);
        directives.push_back(directive);
        start = end + 2;
    }
    return directives;
}

// Every field has its own host or text, so a value used in the wrong place shows up in the
// comparison.
const Deployment test_deployment{
    .product_name = "Test",
    .version = "1.0.0",
    .api_domain = "api.example.test",
    .sandbox_domain = "box.example.test",
    .crash_report_origin = "https://crash.example.test",
    .analytics_origin = "https://events.example.test",
    .analytics_assets_origin = "https://events-assets.example.test",
    .documentation_url = "https://docs.example.test",
    .updater_endpoint = "https://dl.example.test/desktop/latest.json",
};

TEST(ContentSecurityPolicy, HasNineDirectivesInOrder) {
    const auto directives = parse(build_content_security_policy(test_deployment));
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"default-src", {"'self'", "ipc:", "http://ipc.localhost"}},
        {"connect-src", {}},  // checked below
        {"img-src", {"'self'", "data:", "blob:"}},
        {"font-src", {"'self'", "data:"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"script-src", {"'self'"}},
        {"object-src", {"'none'"}},
        {"base-uri", {"'none'"}},
        {"frame-ancestors", {"'none'"}},
    };
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(directives.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(directives[i].name, expected[i].first);
        // Index 1 is connect-src, whose expected list above is a placeholder; only its name and
        // position are checked here.
        if (i != 1) {
            EXPECT_EQ(directives[i].sources, expected[i].second) << expected[i].first;
        }
    }
}

TEST(ContentSecurityPolicy, ConnectSrcListsSeventeenSourcesAfterSelf) {
    // Relies on connect-src being the second directive, which the test above pins.
    const auto connect = parse(build_content_security_policy(test_deployment))[1];
    // The count is 2 IPC sources, 6 API hosts, 6 sandbox hosts and 3 single origins, 17 after
    // 'self'. Hosts go by stage first (plain, staging, dev) and by region within it (us, in).
    const std::vector<std::string> expected{
        "'self'",
        "ipc:",
        "http://ipc.localhost",
        "https://us.api.example.test",
        "https://in.api.example.test",
        "https://us-staging.api.example.test",
        "https://in-staging.api.example.test",
        "https://us-dev.api.example.test",
        "https://in-dev.api.example.test",
        "wss://us.box.example.test",
        "wss://in.box.example.test",
        "wss://us-staging.box.example.test",
        "wss://in-staging.box.example.test",
        "wss://us-dev.box.example.test",
        "wss://in-dev.box.example.test",
        "https://crash.example.test",
        "https://events.example.test",
        "https://events-assets.example.test",
    };
    EXPECT_EQ(connect.sources, expected);
}

TEST(ContentSecurityPolicy, ProductPolicyUsesTheDeploymentDomains) {
    const auto config = build_app_config();
    ASSERT_TRUE(config) << config.error();
    const auto& policy = config->content_security_policy;
    EXPECT_EQ(policy, build_content_security_policy(deployment()));
    const auto connect = parse(policy)[1];
    // With 'self' at 0 and the IPC sources at 1 and 2, the API hosts take 3 to 8 and the sandbox
    // hosts 9 to 14. Checking 3 and 14 therefore covers the first API host and the last sandbox
    // host.
    ASSERT_EQ(connect.sources.size(), 18u);
    EXPECT_EQ(connect.sources[3], "https://us." + std::string(deployment().api_domain));
    EXPECT_EQ(connect.sources[14], "wss://in-dev." + std::string(deployment().sandbox_domain));
    EXPECT_EQ(policy.find("storage"), std::string::npos);  // object storage goes through the shell
}

struct HashCase {
    const char* name;
    std::string policy;
    std::vector<std::string> hashes;
    std::string expected;
};

void PrintTo(const HashCase& c, std::ostream* out) { *out << c.name; }

class ScriptHashInsertion : public testing::TestWithParam<HashCase> {};

// Takes the policy as plain text, so the cases can use short policies that the builder would not
// produce.
TEST_P(ScriptHashInsertion, AppendsToScriptSrcOnly) {
    const auto& c = GetParam();
    EXPECT_EQ(csp_with_script_hashes(c.policy, c.hashes), c.expected);
}

// Middle and Last differ in whether a "; " follows script-src, and Middle also shows that repeated
// hashes are kept. NoHashes must return the policy unchanged. SimilarName guards against matching
// a mere prefix: script-src-elem comes first and must stay as it is.
INSTANTIATE_TEST_SUITE_P(
    Policies, ScriptHashInsertion,
    testing::Values(
        HashCase{"Middle",
                 "default-src 'self'; script-src 'self'; base-uri 'none'",
                 {"'sha256-a'", "'sha256-a'"},
                 "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-a'; base-uri 'none'"},
        HashCase{"Last",
                 "img-src 'self'; script-src 'self'",
                 {"'sha256-b'"},
                 "img-src 'self'; script-src 'self' 'sha256-b'"},
        HashCase{"NoHashes",
                 "script-src 'self'; object-src 'none'",
                 {},
                 "script-src 'self'; object-src 'none'"},
        HashCase{"SimilarName",
                 "script-src-elem 'self'; script-src 'self'",
                 {"'sha256-c'"},
                 "script-src-elem 'self'; script-src 'self' 'sha256-c'"}),
    [](const auto& info) { return info.param.name; });

TEST(ContentSecurityPolicy, HashesAreAddedForHtmlDocumentsOnly) {
    static constexpr AssetTable::Entry no_entries[] = {{"/x.js", 0, 0, 0}};
    static constexpr std::string_view hashes[] = {"'sha256-x'"};
    static constexpr AssetTable::InlineScriptHash inline_hashes[] = {{"/index.html", "'sha256-i'"}};
    // C++ has no arrays of length zero, so the table gets a span of length 0 over a dummy entry.
    // It thus holds no files at all, and the results below depend on the path passed in and not on
    // a lookup of the document.
    const AssetTable table(std::span(no_entries, 0), {}, hashes, inline_hashes);
    AppConfig config;
    config.content_security_policy = "script-src 'self'; object-src 'none'";
    EXPECT_EQ(csp_for_html(config, table, "/index.html"),
              "script-src 'self' 'sha256-x' 'sha256-i'; object-src 'none'");
    // Hashes of script files go to any HTML path, while an inline hash goes only to the document
    // it is listed for.
    EXPECT_EQ(csp_for_html(config, table, "/other.html"),
              "script-src 'self' 'sha256-x'; object-src 'none'");
    EXPECT_EQ(csp_for_html(config, table, "/assets/x.js"), config.content_security_policy);
}

}  // namespace
}  // namespace mirtolex_console::config
