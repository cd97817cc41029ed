/*
 * Answers each TLS connection with one scripted reply. The listener's thread reads the request
 * head, records it and asks the handler what to send, while tests may read the recorded heads from
 * another thread under the mutex.
 */
#include "tls_test_server.h"

#include <openssl/ssl.h>

namespace mirtolex_console::auth::testing_support {

TlsTestServer::TlsTestServer(const TestCa& ca, Handler handler)
    : handler_(std::move(handler)), listener_(ca, [this](SSL* ssl) { serve(ssl); }) {}

std::vector<std::string> TlsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TlsTestServer::serve(SSL* ssl) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof(buffer));
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so a request is visible even while its reply stalls.
        requests_.push_back(head);
    }
    const Reply reply = handler_(head);
    // A stop during the stall ends the connection without a reply.
    if (reply.stall.count() > 0 && listener_.wait_unless_stopped(reply.stall)) return;
    for (const auto& piece : reply.pieces)
        SSL_write(ssl, piece.data(), static_cast<int>(piece.size()));
}

}  // namespace mirtolex_console::auth::testing_support
