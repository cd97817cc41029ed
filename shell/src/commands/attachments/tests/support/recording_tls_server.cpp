/*
 * Speaks just enough HTTP/1.1 over TLS to record requests and send back whatever bytes the handler
 * supplies. For each connection the listener calls the serving loop, which reads a head up to the
 * blank line, then the body by its declared length, stores the request and asks the handler for a
 * reply. The stored list is shared with the test under a mutex.
 */
#include "support/recording_tls_server.h"

#include <openssl/ssl.h>

#include <algorithm>

namespace mirtolex_console::commands::attachments::testing_support {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Expects each line, the last included, to end in CRLF; text after the final CRLF would be
// ignored.
RecordedRequest parse_head(std::string_view head) {
    RecordedRequest request;
    std::size_t start = 0;
    for (std::size_t end; (end = head.find("\r\n", start)) != std::string_view::npos;
         start = end + 2) {
        const auto line = head.substr(start, end - start);
        if (line.empty()) break;
        if (request.request_line.empty()) {
            request.request_line = line;
            continue;
        }
        const auto colon = line.find(':');
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     std::string(trim(line.substr(colon + 1))));
    }
    return request;
}

}  // namespace

std::vector<std::string> RecordedRequest::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) found.push_back(value);
    return found;
}

// Members are initialised in declared order, so the handler, the mutex and the list exist before
// the listener can pass on a connection.
RecordingTlsServer::RecordingTlsServer(const auth::testing_support::TestCa& ca, Handler handler)
    : handler_(std::move(handler)), listener_(ca, [this](SSL* ssl) { serve_connection(ssl); }) {}

std::vector<RecordedRequest> RecordingTlsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RecordingTlsServer::serve_connection(SSL* ssl) {
    // Lives across requests: bytes read past the end of one request are the start of the next.
    std::string received;
    char buffer[16384];
    while (true) {
        std::size_t head_end;
        while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof(buffer));
            // The peer closed or the read failed before a full head came, so nothing is recorded.
            if (n <= 0) return;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        // The extra two characters keep the CRLF of the last header line. For "GET / HTTP/1.1",
        // "Host: a" and a blank line, head_end is 23, the head is 25 long and 27 characters are
        // erased below.
        RecordedRequest request = parse_head(received.substr(0, head_end + 2));
        const auto lengths = request.values("content-length");
        const std::size_t body_length = lengths.empty() ? 0 : std::stoul(lengths.front());
        received.erase(0, head_end + 4);
        while (received.size() < body_length) {
            const int n = SSL_read(ssl, buffer, sizeof(buffer));
            // A body cut short is still recorded with what arrived, and the handler still runs.
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        request.body = received.substr(0, body_length);
        received.erase(0, body_length);
        {
            // Stored before the reply goes out, so a client that has its answer finds the request
            // in requests(). The lock ends before the handler runs, which may therefore call
            // requests() itself.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Reply reply = handler_(request);
        if (reply.hang_up) return;
        SSL_write(ssl, reply.bytes.data(), static_cast<int>(reply.bytes.size()));
        if (reply.hold.count() > 0) listener_.wait_unless_stopped(reply.hold);
        if (!reply.keep_alive) return;
    }
}

}  // namespace mirtolex_console::commands::attachments::testing_support
