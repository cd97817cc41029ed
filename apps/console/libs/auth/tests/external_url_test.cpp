/*
 * Feeds a table of links to validate_external_url and compares the whole answer, either the
 * normalised link or the refusal sentence. Each row becomes a test of its own, with the accepted
 * flag choosing which side of the result is read. Rows that break two rules at once pin the order
 * of the checks, because the sentence shows which rule answered first.
 */
#include "auth/external_url.h"

#include <gtest/gtest.h>

#include <string>

namespace mirtolex_console::auth {
namespace {

struct Case {
    // Becomes the suffix of the gtest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    std::string input;
    // Either the normalised link that gets opened, or the refusal sentence.
    std::string expected;
    bool accepted;
};

// gtest finds this by argument-dependent lookup and uses it to show the parameter of a failing
// row.
void PrintTo(const Case& c, std::ostream* out) { *out << c.input; }

// The limit is spelled out here and again in the padded_link rows, so a new limit has to be
// changed in both.
const std::string kTooLong = "That link is too long to open (the limit is 2048 bytes).";
const std::string kInvalid = "That link is not a valid URL.";
const std::string kCredentials = "That link carries a username or password, so it was not opened.";
const std::string kFragment = "That link has a '#' fragment, so it was not opened.";
const std::string kBareIp = "That link points at a bare IP address, so it was not opened.";
const std::string kThisMachine = "That link points at this machine, so it was not opened.";

// `total` must be at least 20, the length of `head`, or the unsigned subtraction wraps round. For
// 2048 it appends 2028 letters, so the link is 2048 bytes long.
std::string padded_link(std::size_t total) {
    const std::string head = "https://example.com/";
    return head + std::string(total - head.size(), 'a');
}

class ValidateExternalUrl : public testing::TestWithParam<Case> {};

TEST_P(ValidateExternalUrl, AnswersTheNormalisedLinkOrTheRefusal) {
    const auto& c = GetParam();
    const auto result = validate_external_url(c.input);
    if (c.accepted) {
        // ASSERT leaves the test on failure, so the next line reads a value only when there is
        // one. The streamed error is evaluated only on failure, when the result does hold an
        // error.
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, c.expected);
    } else {
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ValidateExternalUrl,
    testing::Values(
        Case{"blanks_trimmed_query_kept", "  https://example.com/a?b=c&d  \n",
             "https://example.com/a?b=c&d", true},
        Case{"unicode_blanks_trimmed", "\u00A0\u3000https://example.com/x\u2003",
             "https://example.com/x", true},
        Case{"capitals_lowered_root_path", "HTTPS://Docs.Example.COM", "https://docs.example.com/",
             true},
        Case{"default_port_dropped", "https://example.com:443/x", "https://example.com/x", true},
        Case{"other_port_kept", "https://example.com:8443/x", "https://example.com:8443/x", true},
        Case{"percent_encoding_applied", "https://example.com/a b\"<>`{}?q=a b'",
             "https://example.com/a%20b%22%3C%3E%60%7B%7D?q=a%20b%27", true},
        Case{"idna_host", "https://BÜCHER.example/", "https://xn--bcher-kva.example/", true},
        Case{"localhost_under_public_domain", "https://localhost.example.com/",
             "https://localhost.example.com/", true},
        Case{"exactly_the_limit", padded_link(2048), padded_link(2048), true},
        Case{"limit_counts_trimmed_text", "   " + padded_link(2048) + "   ", padded_link(2048),
             true},
        Case{"one_past_the_limit", padded_link(2049), kTooLong, false},
        Case{"too_long_before_anything_else", "ftp://" + std::string(2100, 'a'), kTooLong, false},
        Case{"plain_words", "open the docs please", kInvalid, false},
        Case{"empty", "   ", kInvalid, false}, Case{"relative_path", "/settings", kInvalid, false},
        Case{"bad_port", "https://example.com:99999/", kInvalid, false},
        Case{"http", "http://example.com/",
             "Only https links can be opened, and this one is 'http'.", false},
        Case{"scheme_lowered_in_message", "JavaScript:alert(1)",
             "Only https links can be opened, and this one is 'javascript'.", false},
        Case{"file", "file:///etc/passwd",
             "Only https links can be opened, and this one is 'file'.", false},
        Case{"user_name", "https://user@example.com/", kCredentials, false},
        Case{"password_only", "https://:secret@example.com/", kCredentials, false},
        Case{"empty_user_info_dropped", "https://@example.com/", "https://example.com/", true},
        Case{"bare_hash", "https://example.com/#", kFragment, false},
        Case{"fragment", "https://example.com/page#top", kFragment, false},
        Case{"credentials_before_fragment", "https://u@example.com/#x", kCredentials, false},
        Case{"ipv4", "https://192.168.1.10/", kBareIp, false},
        Case{"ipv4_hex_short_form", "https://0x7f.1/", kBareIp, false},
        Case{"ipv4_single_number", "https://2130706433/", kBareIp, false},
        Case{"ipv6", "https://[::1]/", kBareIp, false},
        Case{"localhost_in_capitals", "https://LOCALHOST/", kThisMachine, false},
        Case{"under_localhost", "https://app.dev.localhost/x", kThisMachine, false},
        Case{"localhost_fully_qualified", "https://localhost./", kThisMachine, false},
        Case{"under_localhost_fully_qualified", "https://a.localhost./", kThisMachine, false},
        Case{"localhost_percent_encoded", "https://%6Cocalhost/", kThisMachine, false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace mirtolex_console::auth
