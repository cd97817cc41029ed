/*
 * Compares the asset table embedded in this binary with the page build on disk, so both must come
 * from the same build. Files are compared byte by byte, and script hashes are compared with
 * digests computed independently by a Node script. The remaining tests check that index.html has
 * the structure the shell expects and that its policy gains the script hashes and nothing else.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "config/app_config.h"
#include "config/asset_table.h"

namespace mirtolex_console::config {
namespace {

namespace fs = std::filesystem;

const fs::path dist_dir = MZX_DIST_DIR;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Returns whatever the command printed and does not report its exit status. A command that can't
// start gives an empty string, which the JSON parser in the caller rejects with an exception, so
// the test still fails.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TEST(PageBundle, RoundTripsEveryFileOfThePageBuild) {
    const auto& table = AssetTable::embedded();
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist_dir)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // Table keys start with a slash and use forward slashes, so dist/assets/x.js is looked up
        // as /assets/x.js.
        const auto path = "/" + fs::relative(entry.path(), dist_dir).generic_string();
        const auto bytes = table.read(path);
        ASSERT_TRUE(bytes) << path;
        ASSERT_EQ(*bytes, read_file(entry.path())) << path;
    }
    // The loop proves that each file on disk is in the table; equal counts prove that the table
    // holds nothing more.
    EXPECT_EQ(table.paths().size(), files);
    EXPECT_TRUE(table.contains("/index.html"));
}

TEST(PageBundle, ScriptHashesEqualNodeCryptoDigests) {
    const auto node = nlohmann::json::parse(run(std::string("'") + MZX_NODE + "' '" +
                                                MZX_HASH_SCRIPT + "' '" + dist_dir.string() + "'"));
    ASSERT_FALSE(node.empty());
    std::vector<std::string> expected;
    // Walking the table's sorted paths puts the Node digests in the order in which script_hashes()
    // is expected to list them. A script that Node did not hash makes at() throw.
    for (const auto& path : AssetTable::embedded().paths()) {
        if (path.ends_with(".js") || path.ends_with(".mjs")) {
            expected.push_back(node.at(std::string(path)).get<std::string>());
        }
    }
    const auto hashes = AssetTable::embedded().script_hashes();
    EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), expected);
    // Catches the opposite case, a file hashed by Node that the table does not treat as a script.
    EXPECT_EQ(hashes.size(), node.size());
}

TEST(PageBundle, IndexHtmlHasTheShellsDocumentShape) {
    const auto html = AssetTable::embedded().read("/index.html").value_or("");
    ASSERT_FALSE(html.empty());
    // Each pattern is searched on its own, so this checks presence and not the order of the
    // elements; only the doctype is tied to the start.
    const std::pair<const char*, const char*> required[] = {
        {"doctype", R"(^<!doctype html>)"},
        {"html element", R"(<html lang="en" class="mzx dark" style="color-scheme: dark">)"},
        {"charset", R"(<meta charset="UTF-8"\s*/?>)"},
        {"viewport",
         R"(<meta name="viewport" content="width=device-width, initial-scale=1.0"\s*/?>)"},
        {"title", R"(<title>Mirtolex Console</title>)"},
        {"root", R"(<body>\s*<div id="root"></div>\s*</body>)"},
    };
    for (const auto& [name, pattern] : required) {
        EXPECT_TRUE(std::regex_search(html, std::regex(pattern, std::regex::icase))) << name;
    }

    // The word boundary keeps longer tag names that begin with "script" from matching.
    const std::regex script_tag(R"(<script\b[^>]*>)", std::regex::icase);
    std::vector<std::string> scripts;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), script_tag);
         it != std::sregex_iterator(); ++it) {
        scripts.push_back(it->str());
    }
    ASSERT_EQ(scripts.size(), 1u) << html;
    EXPECT_NE(scripts[0].find(R"(type="module")"), std::string::npos);
    EXPECT_NE(scripts[0].find("crossorigin"), std::string::npos);
    std::smatch source;
    // The raw string needs the delimiter "re" because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one.
    ASSERT_TRUE(std::regex_search(scripts[0], source, std::regex(R"re(src="([^"]+)")re")));
    EXPECT_TRUE(AssetTable::embedded().contains(source[1].str())) << source[1];

    // The page has to do without inline scripts, style elements and event handler attributes.
    // Handler attributes would not run under a script-src that lacks 'unsafe-inline'.
    EXPECT_TRUE(AssetTable::embedded().inline_script_hashes("/index.html").empty());
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(<style\b)", std::regex::icase)));
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(\son[a-z]+=)", std::regex::icase)));
}

TEST(PageBundle, HtmlPolicyCarriesEveryScriptHashOnlyInScriptSrc) {
    const auto config = build_app_config();
    ASSERT_TRUE(config);
    const auto& table = AssetTable::embedded();
    const auto policy = csp_for_html(*config, table, "/index.html");
    std::string script_src = "script-src 'self'";
    for (const auto& hash : table.script_hashes()) script_src += " " + hash;
    // Matching from the separator before script-src to the start of object-src shows that the
    // hashes fill the directive to its end.
    EXPECT_NE(policy.find("; " + script_src + "; object-src 'none'"), std::string::npos) << policy;
    // The policy may grow only by the added hashes. A SHA-256 source is 53 characters plus a
    // space, so two scripts add 108; anything inserted elsewhere would break the equality.
    EXPECT_EQ(policy.size(), config->content_security_policy.size() + script_src.size() -
                                 std::string("script-src 'self'").size());
}

}  // namespace
}  // namespace mirtolex_console::config
