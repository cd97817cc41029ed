/*
 * Table-driven tests of the attachment rules that need neither network nor disk: which storage
 * URLs are accepted, how data URLs and file names are formed, how upload targets decode and how
 * the download folder is read from its configuration text. Each table pairs an input with its
 * exact result, and a failure in the loops over URLs, types, names and targets prints the input.
 * Where a result is an expected value, an ASSERT on its state comes before its content is read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "commands/attachments/data_url.h"
#include "commands/attachments/put_target.h"
#include "commands/attachments/saved_file.h"
#include "commands/attachments/storage_url.h"
#include "platform/linux/xdg_downloads.h"

namespace mirtolex_console::commands::attachments {
namespace {

struct UrlCase {
    std::string input;
    // One field serves both outcomes; accepted tells which of the two it holds.
    std::string expected;  // the normalised URL, or the refusal
    bool accepted;
};

TEST(AllowedObjectUrl, AcceptsOnlyHttpsSubdomainsOfTheStorageDomainWithoutCredentials) {
    // The table spells this domain out, so a build with another one stops here instead of failing
    // row by row.
    ASSERT_EQ(storage_domain(), "storage.mirtolex.com");
    // Accepted rows also pin the normal form: the host is lowercased while the path keeps its
    // case, "/x/../y" becomes "/y", port 8443 stays, and an empty user before "@" is dropped.
    // Among the refused rows, the file URL fails on its scheme before its missing host matters,
    // and the last four fail on the host comparison.
    const std::vector<UrlCase> cases = {
        {"https://bucket.storage.mirtolex.com/a/b?X-Sig=1",
         "https://bucket.storage.mirtolex.com/a/b?X-Sig=1", true},
        {"https://BUCKET.Storage.Mirtolex.COM/Key", "https://bucket.storage.mirtolex.com/Key",
         true},
        {"https://a.b.storage.mirtolex.com:8443/x/../y", "https://a.b.storage.mirtolex.com:8443/y",
         true},
        {"https://@bucket.storage.mirtolex.com/", "https://bucket.storage.mirtolex.com/", true},
        {"not a url", "The storage URL is unreadable.", false},
        {"https://", "The storage URL is unreadable.", false},
        {"http://bucket.storage.mirtolex.com/a", "The storage URL must be https.", false},
        {"file:///etc/passwd", "The storage URL must be https.", false},
        {"https://user@bucket.storage.mirtolex.com/a", "The storage URL must carry no credentials.",
         false},
        {"https://:secret@bucket.storage.mirtolex.com/a",
         "The storage URL must carry no credentials.", false},
        {"https://storage.mirtolex.com/a", "'storage.mirtolex.com' is not attachment storage.",
         false},
        {"https://evilstorage.mirtolex.com/a",
         "'evilstorage.mirtolex.com' is not attachment storage.", false},
        {"https://bucket.storage.mirtolex.com.evil.test/a",
         "'bucket.storage.mirtolex.com.evil.test' is not attachment storage.", false},
        {"https://127.0.0.1/a", "'127.0.0.1' is not attachment storage.", false},
    };
    for (const auto& c : cases) {
        const auto result = allowed_object_url(c.input);
        // Must stop the test on a mismatch: the next line reads the value or the error according
        // to accepted, and reading the one that is not held is undefined.
        ASSERT_EQ(result.has_value(), c.accepted) << c.input;
        EXPECT_EQ(c.accepted ? *result : result.error(), c.expected) << c.input;
    }
}

TEST(DataUrl, TakesTheBareTypeOrFallsBackToOctetStream) {
    // Parameters after the semicolon and outer spaces go, while letter case stays. Quotes and
    // angle brackets are dropped rather than causing a refusal, so the script row still gives a
    // type. A text without a slash, or with nothing before the semicolon, falls back.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"image/png", "image/png"},
        {"text/plain; charset=utf-8", "text/plain"},
        {"  Image/SVG+xml  ;q=1", "Image/SVG+xml"},
        {"application/vnd.ms-excel", "application/vnd.ms-excel"},
        {"text/html\"><script>/x", "text/htmlscript/x"},
        {"text", "application/octet-stream"},
        {"", "application/octet-stream"},
        {";image/png", "application/octet-stream"},
    };
    for (const auto& [content_type, mime] : cases)
        EXPECT_EQ(data_url_mime(content_type), mime) << content_type;

    const std::vector<std::uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
    // Five bytes fill eight base64 characters, the last of them padding.
    EXPECT_EQ(data_url("text/plain; charset=utf-8", hello), "data:text/plain;base64,aGVsbG8=");
    // With no bytes the URL ends right after the comma.
    EXPECT_EQ(data_url(std::nullopt, {}), "data:application/octet-stream;base64,");
    // The control character discards the whole header, although a usable type stands before it.
    EXPECT_EQ(data_url("image/png\x01", hello), "data:application/octet-stream;base64,aGVsbG8=");
    // These two bytes give the six-bit values 63, 63 and 56, which are "/", "/" and "4". The
    // URL-safe alphabet would give "_" for 63, so this pins the standard one.
    EXPECT_EQ(data_url("image/png", std::vector<std::uint8_t>{0xff, 0xfe}),
              "data:image/png;base64,//4=");
}

TEST(SafeFileName, KeepsTheNameInsideItsFolder) {
    // Removing separators joins the parts: "../../etc/passwd" becomes "....etcpasswd" and then
    // loses its leading dots. The row with a NUL passes its length, 7, because a plain literal
    // would end at the NUL. "/ . / .. /name" needs two passes, the first leaving ".. name". A
    // trailing dot is kept, and white space outside ASCII is trimmed as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "etcpasswd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {std::string("a\0b.txt", 7), "ab.txt"},
        {"  .hidden  ", "hidden"},
        {" . . ", "attachment"},
        {". ..", "attachment"},
        {"...", "attachment"},
        {"", "attachment"},
        {"/ . / .. /name", "name"},
        {"notes. ", "notes."},
        {"\u00a0\u3000.profile\u2003", "profile"},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(safe_file_name(name), safe) << name;
}

TEST(CandidatePath, NumbersGoBeforeTheLastExtension) {
    // The function under test only composes a path, so this folder need not exist.
    const std::filesystem::path folder = "/d";
    struct Case {
        std::string name;
        int attempt;
        std::string path;
    };
    // The number shown is the attempt plus one. Only the last extension moves behind it, so
    // "archive.tar.gz" splits after "archive.tar". Attempts 998 and 999 lie on either side of the
    // switch from the counter to the process id.
    const std::vector<Case> cases = {
        {"report.pdf", 0, "/d/report.pdf"},
        {"report.pdf", 1, "/d/report (2).pdf"},
        {"report.pdf", 2, "/d/report (3).pdf"},
        {"archive.tar.gz", 1, "/d/archive.tar (2).gz"},
        {".env", 1, "/d/.env (2)"},
        {"README", 998, "/d/README (999)"},
        {"README", 999, "/d/README (" + std::to_string(::getpid()) + ")"},
    };
    for (const auto& c : cases) EXPECT_EQ(candidate_path(folder, c.name, c.attempt), c.path);
}

TEST(PutTargetDecoding, NeedsExactlyOneUrlAndOneHeaderObjectOfStrings) {
    const auto target = decode_put_target(
        R"({"url":"https://b.storage.mirtolex.com/k","headers":{"x-b":"2","X-A":"1"},"extra":[1]})");
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->url, "https://b.storage.mirtolex.com/k");
    // Copied into a vector so that order is compared too. The map sorts by byte value, so "X-A"
    // comes before "x-b" although it was written second.
    const std::vector<std::pair<const std::string, std::string>> sorted(target->headers.begin(),
                                                                        target->headers.end());
    EXPECT_EQ(sorted,
              (std::vector<std::pair<const std::string, std::string>>{{"X-A", "1"}, {"x-b", "2"}}));

    // The rows with a repeated url or headers are valid JSON to the parser and would decode
    // without the key count. The others fail on syntax, on a member that is absent or on a type,
    // null among the header values included.
    const std::vector<std::string> malformed = {
        "",
        "[]",
        R"({"url":"u"})",
        R"({"headers":{}})",
        R"({"url":"u","headers":{},"url":"v"})",
        R"({"url":"u","headers":{},"headers":{}})",
        R"({"url":1,"headers":{}})",
        R"({"url":"u","headers":[]})",
        R"({"url":"u","headers":{"a":1}})",
        R"({"url":"u","headers":{"a":null}})",
        R"({"url":"u","headers":{}} trailing)",
    };
    for (const auto& text : malformed) {
        const auto result = decode_put_target(text);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error(), "The upload target is malformed.") << text;
    }
    // A repeated key deeper down is not a repeated member of the target.
    EXPECT_TRUE(decode_put_target(R"({"url":"u","headers":{"url":"a","headers":"b"}})"));
}

TEST(ClientOwnedHeaders, AreContentLengthAndHostInAnyCase) {
    for (const auto* name : {"content-length", "Content-Length", "HOST", "host"})
        EXPECT_TRUE(is_client_owned_header(name)) << name;
    // Near misses show that the whole name is compared, not a prefix or a suffix.
    for (const auto* name : {"content-type", "x-host", "hosts", "content-length2", ""})
        EXPECT_FALSE(is_client_owned_header(name)) << name;
}

TEST(XdgDownloads, ReadsTheDownloadEntryOfUserDirs) {
    const std::filesystem::path home = "/home/ada";
    struct Case {
        std::string text;
        std::optional<std::filesystem::path> folder;
    };
    // The last download entry wins, spaces around the equals sign and the value are allowed, and
    // an escaped quote belongs to the path. The value has to be quoted and either absolute or
    // below $HOME; the home folder itself gives no result, with or without a final slash, and
    // "$HOMEX" is not taken for "$HOME".
    const std::vector<Case> cases = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n",
         "/home/ada/Downloads"},
        {"# comment\n  XDG_DOWNLOAD_DIR = \"/data/dl\"  \n", "/data/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/T\\\"x\"\n", "/home/ada/T\"x"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/ada/b"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", std::nullopt},
        {"", std::nullopt},
    };
    // Text and home are both passed in, so the user running the test has no influence on the
    // result.
    for (const auto& c : cases)
        EXPECT_EQ(platform::XdgDownloads::parse_user_dirs(c.text, home), c.folder) << c.text;
}

}  // namespace
}  // namespace mirtolex_console::commands::attachments
