/*
 * Runs HardenedTransport against a local TLS server whose handler returns raw HTTP text, and
 * checks the body cap, forwarding, the time limit, connection errors and certificate trust. Most
 * tests go through test_transport, which trusts the same test CA as the server. The certificate
 * store test instead builds the transport with with_cap, in a forked child that reports back
 * through its exit status.
 */
#include "auth/hardened_transport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/tls_test_server.h"

namespace mirtolex_console::auth {
namespace {

using testing_support::TestCa;
using testing_support::TlsTestServer;

// The refusal texts expected below contain this number in digits, and the chunk sizes in the table
// add up to it, so they must change together.
constexpr std::size_t kCap = 65'536;
// Where libcurl's default settings look for the system's trusted roots on Debian.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// Built on first use and then shared by the whole process. Servers and test_transport must use the
// same CA, or the TLS handshake would fail before a test reached what it checks.
const TestCa& test_ca() {
    static const TestCa ca({"localhost", "IP:127.0.0.1"});
    return ca;
}

HardenedTransport test_transport(std::chrono::milliseconds limit = HardenedTransport::kTimeLimit) {
    auto transport = HardenedTransport::for_tests(kCap, {test_ca().ca_pem(), {}, limit});
    EXPECT_TRUE(transport.has_value());
    return *transport;
}

// `path` is appended directly to the origin, so it must begin with a slash.
HttpRequest get(const TlsTestServer& server, std::string path = "/") {
    return HttpRequest{"GET", server.origin() + path, {}, std::nullopt};
}

// The declared length is not checked against a body; the caller must supply that many bytes as the
// following piece.
std::string with_length(std::string_view status_line, std::size_t length) {
    return std::string(status_line) + "\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
}

// One piece of a chunked body: the size in hexadecimal, the data, and a line end after each. 16384
// gives "4000" and 65536 gives "10000". The terminating "0" chunk is left to the caller.
std::string chunk(std::size_t size) {
    char hex[32];
    std::snprintf(hex, sizeof(hex), "%zx", size);
    return std::string(hex) + "\r\n" + std::string(size, 'x') + "\r\n";
}

struct BodyCase {
    std::string name;
    // Raw reply text, status line and headers included, so a row controls both the framing and how
    // the bytes are split.
    std::vector<std::string> pieces;
    bool accepted;
};

void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }

class BodyCap : public testing::TestWithParam<BodyCase> {};

TEST_P(BodyCap, AcceptsUpToTheCapAndRefusesOneByteMore) {
    const auto& c = GetParam();
    TlsTestServer server(test_ca(),
                         [&](const std::string&) { return TlsTestServer::Reply{c.pieces}; });
    const auto result = test_transport().execute(get(server));
    if (c.accepted) {
        ASSERT_TRUE(result.has_value()) << result.error().display();
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->body.size(), kCap);
    } else {
        ASSERT_FALSE(result.has_value());
        // Going over the cap fails the whole call instead of returning a shortened body. The
        // message is the bare sentence, and display() puts the kind in front.
        EXPECT_EQ(result.error().kind, TransportErrorKind::Other);
        EXPECT_EQ(result.error().message, "the response exceeded the 65536 byte cap");
        EXPECT_EQ(result.error().display(),
                  "transport error: the response exceeded the 65536 byte cap");
    }
}

// Declares no length, so the excess can only be noticed by counting the body as it arrives.
const std::string kChunked =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";

// The cap applies to the decoded body: four chunks of 16384 make exactly 65536 and pass, although
// their size lines push the raw reply past the cap. The failing rows exceed it by a declared byte,
// by a last chunk of one byte, and by 10 bytes in a reply whose end is marked only by the closing
// connection.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BodyCap,
    testing::Values(BodyCase{"exactly_the_cap",
                             {with_length("HTTP/1.1 200 OK", kCap), std::string(kCap, 'a')},
                             true},
                    BodyCase{"one_byte_over",
                             {with_length("HTTP/1.1 200 OK", kCap + 1), std::string(kCap + 1, 'a')},
                             false},
                    BodyCase{"cap_in_many_chunks",
                             {kChunked + chunk(16'384) + chunk(16'384) + chunk(16'384) +
                              chunk(16'384) + "0\r\n\r\n"},
                             true},
                    BodyCase{"excess_in_the_last_chunk",
                             {kChunked + chunk(kCap), chunk(1) + "0\r\n\r\n"},
                             false},
                    BodyCase{"undeclared_length_over",
                             {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                              std::string(kCap, 'a'), std::string(10, 'b')},
                             false}),
    [](const testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

TEST(HardenedTransport, OversizedResponseNamesItsCap) {
    EXPECT_EQ(OversizedResponse{65'536}.display(), "the response exceeded the 65536 byte cap");
    EXPECT_EQ(OversizedResponse{10}.debug(), "OversizedResponse(10)");
}

TEST(HardenedTransport, ForwardsTheRequestAsGivenAndHandsBackARedirectUnfollowed) {
    TlsTestServer server(test_ca(), [](const std::string&) {
        return TlsTestServer::Reply{
            {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nX-Request-ID: "
             "req_1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}};
    });
    // The body is 7 bytes long, which is the Content-Length looked for in the recorded request
    // below.
    const HttpRequest request{"POST",
                              server.origin() + "/user_management/authenticate",
                              {{"Content-Type", "application/json"}, {"X-Probe", "1"}},
                              std::string(R"({"a":1})")};
    const auto result = test_transport().execute(request);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->status, 302);
    const HttpHeaders expected_headers = {{"Location", "/elsewhere"},
                                          {"X-Request-ID", "req_1"},
                                          {"Content-Length", "0"},
                                          {"Connection", "close"}};
    EXPECT_EQ(result->headers, expected_headers);

    const auto seen = server.requests();
    // A single recorded request shows that /elsewhere was not fetched. It is an ASSERT because the
    // lines below index seen[0].
    ASSERT_EQ(seen.size(), 1u) << "the redirect was followed";
    EXPECT_TRUE(seen[0].starts_with("POST /user_management/authenticate HTTP/1.1\r\n"));
    // The leading line break ties the match to the start of a header line, so a longer name with
    // the same ending would not pass.
    EXPECT_NE(seen[0].find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(seen[0].find("\r\nX-Probe: 1\r\n"), std::string::npos);
    EXPECT_NE(seen[0].find("\r\nContent-Length: 7\r\n"), std::string::npos);
}

TEST(HardenedTransport, GivesUpAtTheTimeLimitWhenTheServerStalls) {
    TlsTestServer server(test_ca(), [](const std::string&) {
        return TlsTestServer::Reply{{with_length("HTTP/1.1 200 OK", 2), "ok"},
                                    std::chrono::seconds(30)};
    });
    const auto started = std::chrono::steady_clock::now();
    const auto result = test_transport(std::chrono::milliseconds(400)).execute(get(server));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, TransportErrorKind::Timeout);
    EXPECT_TRUE(result.error().display().starts_with("timeout: ")) << result.error().display();
    // Ten seconds leaves room for a slow machine, yet stays well under the 30 seconds given to the
    // server, so a transport that waited the stall out would fail here.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(HardenedTransport, ShippedLimitIsThirtySeconds) {
    EXPECT_EQ(HardenedTransport::kTimeLimit, std::chrono::seconds(30));
}

TEST(HardenedTransport, ReportsARefusedConnectionAsAConnectError) {
    int port = 0;
    {
        // The inner braces destroy the server while its port number lives on, so the request goes
        // to a port this server has stopped using.
        TlsTestServer gone(test_ca(), [](const std::string&) { return TlsTestServer::Reply{}; });
        port = gone.port();
    }
    const auto result = test_transport().execute(
        {"GET", "https://127.0.0.1:" + std::to_string(port) + "/", {}, std::nullopt});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, TransportErrorKind::Connect);
    EXPECT_TRUE(result.error().display().starts_with("connect error: "));
}

// In a child process whose view of the system certificate bundle is the test CA (a private
// mount namespace), a libcurl handle with its default settings trusts the server; the shipped
// transport still refuses it, because it trusts only the roots built into it.
enum SystemStoreOutcome {
    // These values travel as the child's exit status, which carries only 8 bits, and the test's
    // failure message lists them by number.
    kShippedRefused = 0,
    kNoNamespace = 10,
    kControlFailed = 11,
    kShippedTrusted = 12
};

int check_in_private_mount(const std::string& url, const std::string& ca_file) {
    // The plain call needs privileges; the second attempt gains them inside a new user namespace.
    // The kernel allows that only to a single-threaded process, which a freshly forked child is.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kNoNamespace;
    // The mount tree is made private first, so that the bind mount over the system bundle does not
    // spread to the parent's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(ca_file.c_str(), kSystemBundle, nullptr, MS_BIND, nullptr) != 0)
        return kNoNamespace;

    // This handle is the control: unless default settings accept the server, a refusal by the
    // shipped transport would prove nothing about the system store.
    CURL* plain = curl_easy_init();
    curl_easy_setopt(plain, CURLOPT_URL, url.c_str());
    // Returning the full size tells libcurl the data was consumed; a smaller number would abort
    // the transfer. The unary plus turns the lambda into a plain function pointer, which a
    // variadic call needs.
    curl_easy_setopt(
        plain, CURLOPT_WRITEFUNCTION,
        +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
    const CURLcode plain_result = curl_easy_perform(plain);
    curl_easy_cleanup(plain);
    if (plain_result != CURLE_OK) return kControlFailed;

    auto shipped = HardenedTransport::with_cap(kCap);
    if (!shipped) return kShippedTrusted;
    const auto result = shipped->execute({"GET", url, {}, std::nullopt});
    // Only a Connect error counts as a refusal. Any other outcome, such as a timeout, gives 12.
    return !result && result.error().kind == TransportErrorKind::Connect ? kShippedRefused
                                                                         : kShippedTrusted;
}

TEST(HardenedTransport, IgnoresTheSystemCertificateStore) {
    TlsTestServer server(test_ca(), [](const std::string&) {
        return TlsTestServer::Reply{{with_length("HTTP/1.1 200 OK", 2), "ok"}};
    });
    const std::string url = server.origin() + "/";
    const std::string ca_file = test_ca().ca_file().string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running atexit handlers or static destructors, and keeps it
    // from going on into the parent's test run.
    if (child == 0) _exit(check_in_private_mount(url, ca_file));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kShippedRefused)
        << "10: no private mount namespace, 11: the test CA did not stand in for the system "
           "store, 12: the shipped transport trusted the system store";
    // The one request is the control's. The shipped transport has to fail before it sends any
    // HTTP.
    EXPECT_EQ(server.requests().size(), 1u) << "only the default handle got through";
}

}  // namespace
}  // namespace mirtolex_console::auth
