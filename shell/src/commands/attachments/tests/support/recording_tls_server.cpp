#include "support/recording_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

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

RecordingTlsServer::RecordingTlsServer(const auth::testing_support::TestCa& ca, Handler handler)
    : handler_(std::move(handler)) {
    // A client that hangs up early must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context ||
        SSL_CTX_use_certificate_file(context, ca.certificate_file().c_str(), SSL_FILETYPE_PEM) !=
            1 ||
        SSL_CTX_use_PrivateKey_file(context, ca.key_file().c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load the test certificate");
    context_ = context;

    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RecordingTlsServer::~RecordingTlsServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::vector<RecordedRequest> RecordingTlsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RecordingTlsServer::serve() {
    while (true) {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
        SSL_set_fd(ssl, connection);
        if (SSL_accept(ssl) == 1) {
            serve_connection(ssl);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(connection);
    }
}

void RecordingTlsServer::serve_connection(void* connection) {
    SSL* ssl = static_cast<SSL*>(connection);
    std::string received;
    char buffer[16384];
    while (true) {
        std::size_t head_end;
        while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof(buffer));
            if (n <= 0) return;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        RecordedRequest request = parse_head(received.substr(0, head_end + 2));
        const auto lengths = request.values("content-length");
        const std::size_t body_length = lengths.empty() ? 0 : std::stoul(lengths.front());
        received.erase(0, head_end + 4);
        while (received.size() < body_length) {
            const int n = SSL_read(ssl, buffer, sizeof(buffer));
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        request.body = received.substr(0, body_length);
        received.erase(0, body_length);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Reply reply = handler_(request);
        if (reply.hang_up) return;
        SSL_write(ssl, reply.bytes.data(), static_cast<int>(reply.bytes.size()));
        if (reply.hold.count() > 0) {
            std::unique_lock lock(mutex_);
            stopped_.wait_for(lock, reply.hold, [this] { return stopping_; });
        }
        if (!reply.keep_alive) return;
    }
}

}  // namespace mirtolex_console::commands::attachments::testing_support
