/*
 * Checks that Manifest::parse returns the version, url and signature of a good manifest and
 * refuses input that is malformed, incomplete, of the wrong type or too large.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

namespace mirtolex_console::updater {
namespace {

// The extra "notes" member must not matter: unknown fields are passed over.
TEST(Manifest, ReadsTheThreeFields) {
    auto manifest = Manifest::parse(
        R"({"version":"0.14.0","url":"https://download.mirtolex.com/p/0.14.0","signature":"s","notes":1})");
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version, "0.14.0");
    EXPECT_EQ(manifest->url, "https://download.mirtolex.com/p/0.14.0");
    EXPECT_EQ(manifest->signature, "s");
}

TEST(Manifest, RefusesBadManifests) {
    const std::string big(Manifest::kMaxBytes, ' ');
    const char* cases[] = {
        "",
        "not json",
        "[]",
        R"("0.14.0")",
        R"({"url":"https://h/p","signature":"s"})",
        R"({"version":"0.14.0","signature":"s"})",
        R"({"version":"0.14.0","url":"https://h/p"})",
        R"({"version":14,"url":"https://h/p","signature":"s"})",
        R"({"version":"0.14","url":"https://h/p","signature":"s"})",
        R"({"version":"../0.14.0","url":"https://h/p","signature":"s"})",
        R"({"version":"0.14.0","url":"http://h/p","signature":"s"})",
        R"({"version":"0.14.0","url":"file:///etc/passwd","signature":"s"})",
        R"({"version":"0.14.0","url":"not a url","signature":"s"})",
        R"({"version":"0.14.0","url":"https://h/p","signature":null})",
    };
    // The first four are not JSON objects; each of the rest spoils one field of an otherwise good
    // manifest, so a failure points at that field's check.
    for (const char* text : cases) EXPECT_FALSE(Manifest::parse(text)) << text;
    // JSON allows trailing spaces, so this text would parse; only its length, kMaxBytes plus the
    // manifest itself, can get it refused.
    const std::string oversized =
        R"({"version":"0.14.0","url":"https://h/p","signature":"s"})" + big;
    EXPECT_FALSE(Manifest::parse(oversized));
}

}  // namespace
}  // namespace mirtolex_console::updater
