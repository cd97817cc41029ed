/*
 * Checks the embedded asset table against the small fixture folder it is expected to hold: paths,
 * bytes, and the hashes of script files and inline scripts. The last test runs the separate config
 * printing program on the same folder and compares its JSON with what this process computes
 * itself. The expected lists are written out by hand, so a change to the fixture folder has to be
 * matched here.
 */
#include "config/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "config/app_config.h"

namespace mirtolex_console::config {
namespace {

// Binary mode keeps the bytes exact. A file that can't be opened reads as an empty string, the
// same as an empty file.
std::string fixture_file(const std::string& relative) {
    std::ifstream in(std::filesystem::path(MZX_FIXTURE_DIR) / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(FixtureAssetTable, HoldsEveryFileSortedAndByteForByte) {
    const auto& table = AssetTable::embedded();
    const std::vector<std::string_view> expected{
        "/assets/a.js",        "/assets/b.mjs",
        "/assets/empty.css",   "/assets/nested/bytes.woff2",
        "/assets/nested/c.js", "/assets/with space+%.txt",
        "/index.html"};
    EXPECT_EQ(table.paths(), expected);
    for (const auto path : expected) {
        const auto bytes = table.read(path);
        ASSERT_TRUE(bytes) << path;
        // The leading slash is dropped because joining an absolute path to the fixture folder
        // would discard the folder.
        EXPECT_EQ(*bytes, fixture_file(std::string(path.substr(1)))) << path;
    }
}

TEST(FixtureAssetTable, MatchesPathsExactly) {
    const auto& table = AssetTable::embedded();
    // Near misses of real paths: no slash added or removed, no case folding, and a folder is not
    // an entry.
    for (const auto* missing : {"index.html", "/index.htm", "/Index.html", "/assets/", "/assets",
                                "/assets/nested", "/assets/a.js/", "//index.html", "", "/"}) {
        EXPECT_FALSE(table.contains(missing)) << missing;
        EXPECT_FALSE(table.read(missing)) << missing;
    }
    EXPECT_TRUE(table.contains("/index.html"));
}

TEST(FixtureAssetTable, KeepsOneHashPerScriptIncludingDuplicates) {
    const auto hashes = AssetTable::embedded().script_hashes();
    // The three scripts are a.js, b.mjs and nested/c.js. Equal contents still give two hashes, so
    // the count follows the files and not the distinct digests.
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[0], hashes[1]);  // a.js and b.mjs have the same bytes
    EXPECT_NE(hashes[0], hashes[2]);
    // printf 'export const same = 1;\n' | openssl dgst -sha256 -binary | base64
    EXPECT_EQ(hashes[0], "'sha256-wZNQVufECB0fmiT9Z4AblJdVuD7QCKMtDrK79UJycJU='");
}

TEST(FixtureAssetTable, HashesInlineScriptsOfEachHtmlEntry) {
    const auto& table = AssetTable::embedded();
    const auto inline_hashes = table.inline_script_hashes("/index.html");
    const std::vector<std::string> expected{
        "'sha256-ShPZs6SyOIfeOg7tsGkUC0BIIQiM/4HlSLumBwNEK6k='",
        "'sha256-1GWD5w6V4NzPMrMr+hXDJXL/L3cJjsIzJuXtpBLVzQI='"};
    EXPECT_EQ(std::vector<std::string>(inline_hashes.begin(), inline_hashes.end()), expected);
    EXPECT_TRUE(table.inline_script_hashes("/assets/a.js").empty());
    // Without its leading slash the path names no entry, which gives an empty list rather than an
    // error.
    EXPECT_TRUE(table.inline_script_hashes("index.html").empty());
}

TEST(PrintConfig, PrintsThePolicyTheShellSendsWithIndexHtml) {
    // The single quotes let the shell pass paths with spaces as one argument each.
    const std::string command = std::string("'") + MZX_PRINT_CONFIG + "' '" + MZX_FIXTURE_DIR + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // The output is read to its end before pclose, as a child blocked on a full pipe would never
    // exit.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0) << out;

    const auto printed = nlohmann::json::parse(out);
    const auto config = build_app_config().value();
    EXPECT_EQ(printed.at("policy"), config.content_security_policy);
    EXPECT_EQ(printed.at("indexHtmlPolicy"),
              csp_for_html(config, AssetTable::embedded(), "/index.html"));
    // The equal hashes of a.js and b.mjs are both counted.
    EXPECT_EQ(printed.at("scriptHashes").size(), 5u);  // three files, two inline scripts
    using CommandSet = std::set<std::string, std::less<>>;
    // Read as a set, so the order in the JSON does not matter.
    EXPECT_EQ(printed.at("capability").get<CommandSet>(), config.capability);
}

}  // namespace
}  // namespace mirtolex_console::config
