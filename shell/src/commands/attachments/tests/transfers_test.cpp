/*
 * Drives the attachment fetch, save and put commands end to end against a TLS server in the same
 * process that records what it receives. A test scripts the server's raw reply, builds a lazily
 * created shared client that is routed to that server, runs a command, then compares the result
 * text, the recorded requests and the files on disk. Saving also takes a downloads folder and a
 * file revealer, which are simple fakes in some tests and the real XDG and D-Bus classes in
 * others. The last tests cover file naming without a network and the shared client's rule that it
 * is built once, whether the build succeeds or fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "commands/attachments/attachment_commands.h"
#include "commands/attachments/data_url.h"
#include "commands/attachments/saved_file.h"
#include "platform/linux/dbus_file_revealer.h"
#include "platform/linux/xdg_downloads.h"
#include "support/fake_file_manager.h"
#include "support/recording_tls_server.h"

namespace mirtolex_console::commands {
namespace {

using attachments::AttachmentClient;
using attachments::SharedClient;
using attachments::testing_support::RecordedRequest;
using attachments::testing_support::RecordingTlsServer;
using auth::testing_support::TestCa;
using Reply = RecordingTlsServer::Reply;

// The query is part of the fixture: a test below expects path and query to arrive unchanged in the
// request line.
constexpr const char* kObjectUrl = "https://bucket.storage.mirtolex.com/objects/report.pdf?sig=1";

// Built on first use and then shared, so clients and servers agree on one root. A wildcard does
// not cover the bare domain, so that name is listed too. Without it, a request wrongly sent there
// would stop at the certificate check and never be recorded.
const TestCa& test_ca() {
    static const TestCa ca({"*.storage.mirtolex.com", "storage.mirtolex.com"});
    return ca;
}

// Every host and port reaches the server, so a request that was wrongly let through shows.
SharedClient client_for(const RecordingTlsServer& server,
                        std::chrono::milliseconds limit = AttachmentClient::kTimeLimit) {
    // The port and limit are captured by value because the builder runs later, when a command
    // first asks for the client.
    return SharedClient([port = server.port(), limit] {
        // In the routing entry the host and port to match are left empty, which makes it apply to
        // any URL. Only the connection is redirected: the certificate is still checked against the
        // host named in the URL.
        return AttachmentClient::for_tests(
            {test_ca().ca_pem(), {"::127.0.0.1:" + std::to_string(port)}, limit});
    });
}

// Builds a complete reply whose length always fits the body, so "hello" gives Content-Length: 5.
// Each extra header must bring its own line end, because the next header follows directly.
// Connection: close keeps the connection from being reused, so tests about pooling or wrong
// lengths write their replies by hand.
std::string answer(std::string_view status, std::string_view extra_headers, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extra_headers) + "Connection: close\r\n\r\n" + std::string(body);
}

// The lambda owns the bytes, so a temporary string may be passed in.
RecordingTlsServer::Handler always(std::string bytes) {
    return [bytes = std::move(bytes)](const RecordedRequest&) { return Reply{bytes}; };
}

// A view without a copy: the text must outlive the span, and embedded zero bytes are kept because
// the size comes from the view.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Uses the lower-case spelling of the header name; the mixed-case spelling has its own check in
// the test of refused targets.
std::map<std::string, std::string> target_header(std::string_view json) {
    return {{"x-mzx-attachment-target", std::string(json)}};
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns a new, uniquely named directory for the length of a test and deletes it with its contents,
// even when an ASSERT returns early.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mzx-attachments-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the path
        // can only be stored after the call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // remove_all deletes a symbolic link itself and not what it points to, so a link planted by a
    // test does not lead the cleanup elsewhere.
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Hands back a preset folder, or the "no folder" error when built with nullopt. The path is
// neither checked nor created, which lets a test pass a folder that does not exist.
class FixedDownloads final : public platform::Downloads {
  public:
    explicit FixedDownloads(std::optional<std::filesystem::path> folder)
        : folder_(std::move(folder)) {}
    std::expected<std::filesystem::path, platform::NoDownloadsFolder> folder() const override {
        if (!folder_) return std::unexpected(platform::NoDownloadsFolder{});
        return *folder_;
    }

  private:
    std::optional<std::filesystem::path> folder_;
};

// Stands in for the file manager. The path is recorded before the preset failure is returned, so
// the list holds attempts, not successes.
class RecordingRevealer final : public platform::FileRevealer {
  public:
    std::expected<void, std::string> reveal(const std::filesystem::path& file) override {
        shown.push_back(file);
        if (failure) return std::unexpected(*failure);
        return {};
    }
    std::vector<std::filesystem::path> shown;
    std::optional<std::string> failure;
};

TEST(Transfers, RefusedUrlsSendNothing) {
    RecordingTlsServer server(test_ca(), always(answer("200 OK", "", "x")));
    auto client = client_for(server);
    TemporaryFolder downloads_folder;
    FixedDownloads downloads(downloads_folder.path());
    RecordingRevealer revealer;
    // The same sentence is expected from all three commands for each URL. The last case is the
    // bare domain, which the server's certificate does cover, so only the host rule can refuse it.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"http://bucket.storage.mirtolex.com/a", "The storage URL must be https."},
        {"https://user@bucket.storage.mirtolex.com/a",
         "The storage URL must carry no credentials."},
        {"https://u:p@bucket.storage.mirtolex.com/a", "The storage URL must carry no credentials."},
        {"https://storage.mirtolex.com/a", "'storage.mirtolex.com' is not attachment storage."},
    };
    const std::vector<std::uint8_t> body = {1, 2, 3};
    for (const auto& [url, text] : refused) {
        EXPECT_EQ(attachment_fetch(url, client).error(), text) << url;
        EXPECT_EQ(attachment_save(url, "a.txt", client, downloads, revealer).error(), text) << url;
        // The URL is pasted into the JSON unescaped, which works because none of the cases holds a
        // quote or a backslash.
        const auto put =
            attachment_put(body, target_header(R"({"url":")" + url + R"(","headers":{}})"), client);
        EXPECT_EQ(put.error(), text) << url;
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(std::filesystem::is_empty(downloads_folder.path()));
    // A refused save must stop before both later steps: no file is created and the file manager is
    // not asked to show one.
    EXPECT_TRUE(revealer.shown.empty());
}

TEST(Transfers, StatusOutsideTwoHundredsFailsWithThePurposeAndIsNotFollowed) {
    TemporaryFolder downloads_folder;
    FixedDownloads downloads(downloads_folder.path());
    RecordingRevealer revealer;
    const std::vector<std::uint8_t> body = {1};
    const std::string put_target =
        R"({"url":"https://bucket.storage.mirtolex.com/up","headers":{}})";
    // The redirect points to another host under the storage domain, and the client sends every
    // host to this server. A followed redirect would therefore appear as an extra recorded
    // request.
    for (const auto* status : {"403 Forbidden", "302 Found"}) {
        // The first three characters are the numeric code, so "403 Forbidden" gives "403", the
        // form quoted in the error.
        const std::string code = std::string(status).substr(0, 3);
        // A new server for each status starts with an empty record, so the count of three below
        // belongs to this round alone.
        RecordingTlsServer server(
            test_ca(),
            always(answer(status, "Location: https://other.storage.mirtolex.com/moved\r\n",
                          "<Error>denied</Error>")));
        auto client = client_for(server);
        EXPECT_EQ(attachment_fetch(kObjectUrl, client).error(),
                  "The attachment preview failed (" + code + ").");
        EXPECT_EQ(attachment_save(kObjectUrl, "r.pdf", client, downloads, revealer).error(),
                  "The attachment download failed (" + code + ").");
        EXPECT_EQ(attachment_put(body, target_header(put_target), client).error(),
                  "The attachment upload failed (" + code + ").");
        // The record is in calling order: fetch, save, put. Index 2 is therefore the upload.
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 3u) << "one request each, and no redirect followed";
        EXPECT_EQ(requests[0].request_line, "GET /objects/report.pdf?sig=1 HTTP/1.1");
        EXPECT_EQ(requests[2].request_line, "PUT /up HTTP/1.1");
    }
    EXPECT_TRUE(std::filesystem::is_empty(downloads_folder.path()));
}

TEST(Transfers, FetchAnswersADataUrlOfTheBareType) {
    struct Case {
        std::string reply;
        std::string data_url;
    };
    // Parameters after the type are dropped, and a type without a slash or a missing one becomes
    // application/octet-stream. An empty body is still a success, as is status 206. The PNG case
    // has the four bytes 89 50 4E 47: three fill one base64 group and the fourth is padded, giving
    // "iVBORw==".
    const std::vector<Case> cases = {
        {answer("200 OK", "Content-Type: text/plain; charset=utf-8\r\n", "hello"),
         "data:text/plain;base64,aGVsbG8="},
        {answer("200 OK", "Content-Type: textplain\r\n", "hello"),
         "data:application/octet-stream;base64,aGVsbG8="},
        {answer("200 OK", "", ""), "data:application/octet-stream;base64,"},
        {answer("206 Partial Content", "Content-Type: image/png\r\n", std::string("\x89PNG", 4)),
         "data:image/png;base64,iVBORw=="},
    };
    for (const auto& c : cases) {
        RecordingTlsServer server(test_ca(), always(c.reply));
        auto client = client_for(server);
        const auto result = attachment_fetch(kObjectUrl, client);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, c.data_url);
    }
}

TEST(Transfers, ConcurrentFetchesShareOneClient) {
    // Echoing the request line makes each reply name its own request, so answers swapped between
    // threads would show.
    RecordingTlsServer server(test_ca(), [](const RecordedRequest& request) {
        return Reply{answer("200 OK", "Content-Type: text/plain\r\n", request.request_line)};
    });
    auto client = client_for(server);
    // Sized before the threads start, so each thread writes its own element without a lock and the
    // vector never reallocates.
    std::vector<std::expected<std::string, std::string>> results(6);
    std::vector<std::thread> fetches;
    for (std::size_t i = 0; i < results.size(); ++i)
        fetches.emplace_back([&, i] {
            // The index is captured by value because the loop moves on while the thread runs; a
            // reference would see later values.
            results[i] = attachment_fetch(
                "https://bucket.storage.mirtolex.com/" + std::to_string(i), client);
        });
    for (auto& fetch : fetches) fetch.join();
    for (std::size_t i = 0; i < results.size(); ++i) {
        ASSERT_TRUE(results[i].has_value()) << results[i].error();
        const std::string line = "GET /" + std::to_string(i) + " HTTP/1.1";
        EXPECT_EQ(*results[i], attachments::data_url("text/plain", bytes_of(line)));
    }
}

TEST(Transfers, DeclaredLengthIsRequiredAndCheckedBeforeTheBody) {
    struct Case {
        std::string name;
        std::string head;
        std::string error;
    };
    // Two replies declare no length, and both must fail although the whole body is present.
    // 67108865 is 64 MiB plus one byte. The last length does not fit in 64 bits, yet the message
    // must repeat its digits as sent, so the value may not wrap or be clamped on the way.
    const std::vector<Case> cases = {
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "The attachment length is unknown."},
        {"read to close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello",
         "The attachment length is unknown."},
        {"one over", "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\nstart of the body",
         "The attachment is too large (67108865 bytes)."},
        {"far over", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         "The attachment is too large (99999999999999999999999 bytes)."},
    };
    for (const auto& c : cases) {
        // The server holds the connection open after the head: waiting for the body would run
        // into the time limit and fail with another text.
        RecordingTlsServer server(test_ca(), [&](const RecordedRequest&) {
            return Reply{c.head, std::chrono::seconds(20)};
        });
        // The client's limit is shorter than the server's 20 seconds, so a client that waited for
        // the body would time out before the server let go.
        auto client = client_for(server, std::chrono::seconds(10));
        EXPECT_EQ(attachment_fetch(kObjectUrl, client).error(), c.error) << c.name;
    }
}

// Counterpart of the "one over" case above: together they fix the limit as inclusive.
TEST(Transfers, AcceptsAnObjectOfExactlyTheLimit) {
    const std::string body(AttachmentClient::kMaxObjectBytes, 'z');
    RecordingTlsServer server(test_ca(), always(answer("200 OK", "", body)));
    auto client = client_for(server);
    // Goes to the client directly, which yields the raw object, so its size can be compared
    // without the growth that base64 adds.
    const auto http = client.get();
    ASSERT_TRUE(http.has_value());
    const auto object = (*http)->get(kObjectUrl, "preview");
    ASSERT_TRUE(object.has_value()) << object.error();
    EXPECT_EQ(object->body.size(), AttachmentClient::kMaxObjectBytes);
    // The last byte shows that the tail of the object arrived and was not merely sized.
    EXPECT_EQ(object->body.back(), 'z');
}

TEST(Transfers, ABodyCutShortIsAReadFailure) {
    RecordingTlsServer server(
        test_ca(),
        always("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort"));
    auto client = client_for(server);
    const auto result = attachment_fetch(kObjectUrl, client);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("The attachment could not be read: ")) << result.error();
}

TEST(Transfers, TransportFailuresNameThePurpose) {
    // A server whose certificate the client does not trust, and a port nobody listens on.
    const TestCa other_ca({"*.storage.mirtolex.com"});
    RecordingTlsServer untrusted(other_ca, always(answer("200 OK", "", "x")));
    auto untrusting = client_for(untrusted);
    const auto tls = attachment_fetch(kObjectUrl, untrusting);
    ASSERT_FALSE(tls.has_value());
    // Only the prefix is compared; what follows describes the transport error and is not fixed by
    // this test.
    EXPECT_TRUE(tls.error().starts_with("The attachment preview failed: ")) << tls.error();

    int closed_port = 0;
    {
        // Serves only to obtain a free port. Leaving the scope destroys the server, so the later
        // connection finds no listener.
        RecordingTlsServer gone(test_ca(), always(""));
        closed_port = gone.port();
    }
    SharedClient nowhere([closed_port] {
        return AttachmentClient::for_tests(
            {test_ca().ca_pem(), {"::127.0.0.1:" + std::to_string(closed_port)}});
    });
    const std::vector<std::uint8_t> body = {1};
    const auto put = attachment_put(
        body,
        target_header(R"({"url":"https://bucket.storage.mirtolex.com/up","headers":{"x-ok":"1"}})"),
        nowhere);
    ASSERT_FALSE(put.has_value());
    EXPECT_TRUE(put.error().starts_with("The attachment upload failed: ")) << put.error();
}

TEST(Transfers, PutSendsTheRawBodyWithTheTargetHeadersButNotTheClientsOwn) {
    RecordingTlsServer server(test_ca(), always(answer("200 OK", "ETag: \"1\"\r\n", "ignored")));
    auto client = client_for(server);
    // Over a mebibyte, where a client left to itself would announce the body with "Expect".
    std::string payload(1'200'000, 'p');
    // A zero byte inside the body shows that the length comes from the span; treating the body as
    // a C string would cut it to seven bytes.
    payload[7] = '\0';
    const auto result = attachment_put(
        bytes_of(payload),
        target_header(
            R"({"url":"https://Bucket.storage.mirtolex.com/up?X-Sig=abc","headers":)"
            R"({"Content-Type":"application/gzip","Content-Length":"1","Host":"evil.test",)"
            R"("x-amz-meta-run":"r1","X-Empty":""}})"),
        client);
    ASSERT_TRUE(result.has_value()) << result.error();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& put = requests.front();
    EXPECT_EQ(put.request_line, "PUT /up?X-Sig=abc HTTP/1.1");
    EXPECT_EQ(put.body, payload);
    // Comparing the whole list of values also proves that the header was sent once, with no
    // default added beside it.
    EXPECT_EQ(put.values("content-type"), std::vector<std::string>{"application/gzip"});
    EXPECT_EQ(put.values("content-length"), std::vector<std::string>{"1200000"});
    EXPECT_EQ(put.values("host"), std::vector<std::string>{"bucket.storage.mirtolex.com"});
    EXPECT_EQ(put.values("x-amz-meta-run"), std::vector<std::string>{"r1"});
    // A header with an empty value must still be sent, not dropped; one empty string differs here
    // from an empty list.
    EXPECT_EQ(put.values("x-empty"), std::vector<std::string>{""});
    EXPECT_TRUE(put.values("expect").empty());
    EXPECT_TRUE(put.values("transfer-encoding").empty());
}

TEST(Transfers, PutSendsTheWholeBodyAgainWhenAPooledConnectionWasClosed) {
    // The preview leaves its connection in the pool; the server then drops it unanswered, as a
    // server does when a keep-alive connection times out, and the upload must start over.
    int served = 0;
    // The counter scripts the exchange: 1 is the preview, 2 the upload that gets no answer, 3 the
    // same upload sent again.
    RecordingTlsServer server(test_ca(), [&](const RecordedRequest&) {
        switch (++served) {
            case 1:
                // Written by hand because answer() adds Connection: close, which would keep this
                // connection out of the pool. Content-Length: 2 tells the client where the reply
                // ends while the connection stays open.
                return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", {}, true};
            case 2:
                return Reply{"", {}, false, true};
            default:
                return Reply{answer("200 OK", "", "")};
        }
    });
    auto client = client_for(server);
    ASSERT_TRUE(attachment_fetch(kObjectUrl, client));
    const std::string payload(100'000, 'q');
    const auto put = attachment_put(
        bytes_of(payload),
        target_header(R"({"url":"https://bucket.storage.mirtolex.com/up","headers":{}})"), client);
    ASSERT_TRUE(put.has_value()) << put.error();
    const auto requests = server.requests();
    // Three records are the preview, the dropped upload and its repeat. The last must hold all
    // 100000 bytes, so the client has to rewind the body before sending it again.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].request_line, "PUT /up HTTP/1.1");
    EXPECT_EQ(requests[2].body, payload);
}

TEST(Transfers, PutRefusesBadTargetsAndBodiesBeforeSending) {
    RecordingTlsServer server(test_ca(), always(answer("200 OK", "", "")));
    auto client = client_for(server);
    const std::vector<std::uint8_t> body = {1};
    const std::string good = R"({"url":"https://b.storage.mirtolex.com/k","headers":{}})";
    struct Case {
        std::string name;
        std::optional<std::span<const std::uint8_t>> body;
        std::map<std::string, std::string> headers;
        std::string error;
    };
    // The control character case appends a byte to an otherwise good target, and such a value
    // counts as absent. In the injection case the raw string keeps \r\n as JSON escapes, so the
    // header itself is plain ASCII and the line break only appears once the JSON is decoded. That
    // is why decoded values need their own check.
    const std::vector<Case> cases = {
        {"no header", body, {}, "The upload target is missing."},
        {"not visible ASCII", body, target_header(good + "\x01"), "The upload target is missing."},
        {"not a target", body, target_header(R"({"url":"x"})"), "The upload target is malformed."},
        {"JSON arguments", std::nullopt, target_header(good), "The upload body must be raw bytes."},
        {"header injection", body,
         target_header(R"({"url":"https://b.storage.mirtolex.com/k","headers":{"a":"1\r\nb: 2"}})"),
         "The attachment upload failed: the value of the header 'a' is not valid"},
        {"bad header name", body,
         target_header(R"({"url":"https://b.storage.mirtolex.com/k","headers":{"a b":"1"}})"),
         "The attachment upload failed: a header name is not valid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attachment_put(c.body, c.headers, client).error(), c.error) << c.name;
    // Must come before the put below, which is accepted and does reach the server.
    EXPECT_TRUE(server.requests().empty());
    // Header names arrive in any case.
    EXPECT_TRUE(attachment_put(body, {{"X-Mzx-Attachment-Target", good}}, client));
}

TEST(Transfers, SavingOneNameThreeTimesNumbersTheCopies) {
    // Each saved file receives its own request line as content, so a copy that overwrote an
    // earlier one would be noticed.
    RecordingTlsServer server(test_ca(), [](const RecordedRequest& request) {
        return Reply{answer("200 OK", "Content-Type: application/pdf\r\n", request.request_line)};
    });
    auto client = client_for(server);
    TemporaryFolder folder;
    FixedDownloads downloads(folder.path());
    RecordingRevealer revealer;
    const std::vector<std::string> expected = {"report.pdf", "report (2).pdf", "report (3).pdf"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string url = "https://bucket.storage.mirtolex.com/" + std::to_string(i);
        // The name tries to climb out of the folder; only "report.pdf" may be used from it. The
        // first copy keeps the plain name and numbering starts at 2.
        ASSERT_TRUE(attachment_save(url, "../report.pdf", client, downloads, revealer));
        EXPECT_EQ(read_file(folder.path() / expected[i]),
                  "GET /" + std::to_string(i) + " HTTP/1.1");
    }
    EXPECT_EQ(revealer.shown, (std::vector<std::filesystem::path>{folder.path() / expected[0],
                                                                  folder.path() / expected[1],
                                                                  folder.path() / expected[2]}));
}

TEST(Transfers, SaveNeverFollowsALinkInDownloads) {
    RecordingTlsServer server(test_ca(), always(answer("200 OK", "", "new bytes")));
    auto client = client_for(server);
    TemporaryFolder folder;
    TemporaryFolder elsewhere;
    // This target is not created, so the link dangles. A check that follows links would call
    // "report.pdf" free, and a plain create would then write through it into the other folder.
    const auto outside = elsewhere.path() / "planted.pdf";
    std::filesystem::create_symlink(outside, folder.path() / "report.pdf");
    std::ofstream(folder.path() / "report (2).pdf") << "kept";
    FixedDownloads downloads(folder.path());
    RecordingRevealer revealer;

    ASSERT_TRUE(attachment_save(kObjectUrl, "report.pdf", client, downloads, revealer));
    // symlink_status does not follow links, so this also rules out a new link at that place.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside)));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "report.pdf"));
    EXPECT_EQ(read_file(folder.path() / "report (2).pdf"), "kept");
    // The link takes the plain name and the kept file takes number 2, so number 3 is the first
    // free one.
    EXPECT_EQ(read_file(folder.path() / "report (3).pdf"), "new bytes");
    EXPECT_EQ(revealer.shown, std::vector<std::filesystem::path>{folder.path() / "report (3).pdf"});
}

TEST(Transfers, SaveWritesIntoTheXdgDownloadsFolderAndShowsItInTheFileManager) {
    RecordingTlsServer server(test_ca(), always(answer("200 OK", "", "pdf bytes")));
    auto client = client_for(server);
    TemporaryFolder home;
    std::filesystem::create_directories(home.path() / ".config");
    std::filesystem::create_directories(home.path() / "Fetched");
    // The temporary stream is closed at the end of the statement, so the entry is on disk before
    // anything reads it.
    std::ofstream(home.path() / ".config" / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
    const platform::XdgDownloads downloads(home.path(), home.path() / ".config");
    // The fake file manager and the revealer share this bus, so the call stays off the desktop's
    // session bus. The bus is declared first and so outlives both.
    platform::testing_support::PrivateBus bus;
    platform::testing_support::FakeFileManager file_manager(bus.address());
    platform::DbusFileRevealer revealer(bus.address());

    ASSERT_TRUE(attachment_save(kObjectUrl, "Q3 report.pdf", client, downloads, revealer));
    const auto saved = home.path() / "Fetched" / "Q3 report.pdf";
    EXPECT_EQ(read_file(saved), "pdf bytes");
    // One call with one URI is expected. The space in the name must be sent as %20, since the file
    // manager receives a file URI and not a path.
    EXPECT_EQ(file_manager.calls(),
              std::vector<std::vector<std::string>>{
                  {"file://" + (home.path() / "Fetched").string() + "/Q3%20report.pdf"}});
}

TEST(Transfers, SaveWithoutAnXdgDownloadsFolderGoesIntoDownloadsInTheHomeFolder) {
    RecordingTlsServer server(test_ca(), always(answer("200 OK", "", "pdf bytes")));
    auto client = client_for(server);
    RecordingRevealer revealer;
    TemporaryFolder home;
    const auto user_dirs = home.path() / ".config" / "user-dirs.dirs";
    const platform::XdgDownloads downloads(home.path(), home.path() / ".config");

    // No user-dirs.dirs at all: the folder is made.
    ASSERT_TRUE(attachment_save(kObjectUrl, "a.pdf", client, downloads, revealer));
    EXPECT_EQ(read_file(home.path() / "Downloads" / "a.pdf"), "pdf bytes");
    // One without the entry, and one with the entry switched off: the folder is used as it is.
    std::filesystem::create_directories(user_dirs.parent_path());
    for (const char* text :
         {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"}) {
        // Opening the stream truncates the file, so the second text replaces the first.
        std::ofstream(user_dirs) << text;
        ASSERT_TRUE(attachment_save(kObjectUrl, "a.pdf", client, downloads, revealer)) << text;
    }
    // The numbers show that all three saves went into one folder: the later ones found "a.pdf"
    // taken.
    EXPECT_EQ(revealer.shown,
              (std::vector<std::filesystem::path>{home.path() / "Downloads" / "a.pdf",
                                                  home.path() / "Downloads" / "a (2).pdf",
                                                  home.path() / "Downloads" / "a (3).pdf"}));

    // A file where the folder would be: the save says why, and nothing is written.
    std::filesystem::remove_all(home.path() / "Downloads");
    std::ofstream(home.path() / "Downloads") << "not a folder";
    EXPECT_EQ(attachment_save(kObjectUrl, "a.pdf", client, downloads, revealer).error(),
              "The attachment could not be saved: the folder " +
                  (home.path() / "Downloads").string() + " could not be made: File exists");
    EXPECT_EQ(read_file(home.path() / "Downloads"), "not a folder");

    // With neither a home nor a configuration folder there is no place to fall back to, so the
    // save reports that there is no folder.
    const platform::XdgDownloads homeless("", "");
    EXPECT_EQ(attachment_save(kObjectUrl, "a.pdf", client, homeless, revealer).error(),
              "There is no downloads folder to save into.");
}

TEST(Transfers, SaveFailuresKeepTheirOwnTexts) {
    RecordingTlsServer server(test_ca(), always(answer("200 OK", "", "bytes")));
    auto client = client_for(server);
    RecordingRevealer revealer;

    FixedDownloads none(std::nullopt);
    EXPECT_EQ(attachment_save(kObjectUrl, "a.txt", client, none, revealer).error(),
              "There is no downloads folder to save into.");

    TemporaryFolder folder;
    // Unlike the default folder in the home directory, a folder handed over here is not made by
    // the save, so the system's own error appears.
    FixedDownloads missing(folder.path() / "missing");
    EXPECT_EQ(attachment_save(kObjectUrl, "a.txt", client, missing, revealer).error(),
              "The attachment could not be saved: No such file or directory");

    FixedDownloads downloads(folder.path());
    // Set only now, so the failures above cannot come from the revealer. The file is written
    // before it is shown, so the command fails while the file stays in place.
    revealer.failure = "no file manager";
    EXPECT_EQ(attachment_save(kObjectUrl, "a.txt", client, downloads, revealer).error(),
              "The attachment was saved but could not be shown: no file manager");
    EXPECT_EQ(read_file(folder.path() / "a.txt"), "bytes");
}

TEST(SavedFile, WhenEveryCandidateIsTakenNothingIsOverwritten) {
    TemporaryFolder folder;
    // The last candidate is named by the process id, which on a fresh machine can be a number
    // the numbered candidates already took.
    std::set<std::filesystem::path> candidates;
    for (int attempt = 0; attempt < attachments::kCandidateCount; ++attempt)
        candidates.insert(attachments::candidate_path(folder.path(), "a.txt", attempt));
    for (const auto& candidate : candidates) std::ofstream(candidate) << "old";
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    // With every name taken, the last attempt's system error is what the caller gets; replacing an
    // existing file is not a fallback.
    const auto written = attachments::write_new_file(folder.path(), "a.txt", bytes);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "File exists");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ASSERT_EQ(read_file(entry.path()), "old") << entry.path();
    // The count is compared with the distinct names, not with kCandidateCount, which can be
    // larger. It shows that no extra file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              std::ssize(candidates));
}

TEST(SharedClient, KeepsABuildFailureWithoutASecondAttempt) {
    int builds = 0;
    SharedClient client([&]() -> std::expected<AttachmentClient, std::string> {
        ++builds;
        return std::unexpected("no trusted root certificates");
    });
    const std::string kept = "Could not build the attachment client: no trusted root certificates";
    EXPECT_EQ(attachment_fetch(kObjectUrl, client).error(), kept);
    // This URL would be refused for its scheme, yet the build failure is expected: a command
    // obtains the client before it judges the URL.
    EXPECT_EQ(attachment_fetch("http://refused.example/", client).error(), kept);
    const std::vector<std::uint8_t> body = {1};
    EXPECT_EQ(attachment_put(
                  body, target_header(R"({"url":"https://b.storage.mirtolex.com/k","headers":{}})"),
                  client)
                  .error(),
              kept);
    // Three commands ran, but the builder ran once, so a failure is kept just like a client.
    EXPECT_EQ(builds, 1);
}

TEST(SharedClient, ConcurrentFirstCallsBuildOnce) {
    // Atomic because a broken client could run the builder on several threads at once, and the
    // count must still be right.
    std::atomic<int> builds = 0;
    SharedClient client([&] {
        ++builds;
        // Holds the first build open so that the other threads arrive while it is running; a quick
        // build could hide a race.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return AttachmentClient::for_tests({test_ca().ca_pem(), {}});
    });
    std::vector<const AttachmentClient*> seen(8);
    std::vector<std::thread> callers;
    for (auto& slot : seen)
        callers.emplace_back([&client, &slot] { slot = client.get().value_or(nullptr); });
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(builds, 1);
    // Needed before the comparison below, which eight null pointers would also pass.
    EXPECT_NE(seen.front(), nullptr);
    for (const auto* each : seen) EXPECT_EQ(each, seen.front());
}

}  // namespace
}  // namespace mirtolex_console::commands
