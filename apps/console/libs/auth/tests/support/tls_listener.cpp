/*
 * Runs a small TLS server on a loopback port and hands each connection that completes its
 * handshake to a callback on a background thread. The constructor returns only once that thread is
 * running, and the destructor stops and joins it before freeing what it uses. Both sides share two
 * flags under one mutex, with one condition variable announcing changes to either.
 */
#include "tls_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace mirtolex_console::auth::testing_support {

TlsListener::TlsListener(const TestCa& ca, Serve serve) : serve_(std::move(serve)) {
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
    // Port 0 lets the system pick a free port; getsockname below reads back which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { accept_connections(); });
    // Tests fork right after; a child forked while the thread starts up can inherit a lock the
    // thread held (the sanitizers' allocator) and hang.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return accepting_; });
}

TlsListener::~TlsListener() {
    {
        // Changing the flag under the mutex keeps a waiter from missing the wake-up between its
        // check and its sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Wakes a blocked accept with an error, which ends the thread's loop. The descriptor is closed
    // only after the join, so its number cannot be reused while the thread may still accept on it.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

bool TlsListener::wait_unless_stopped(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [this] { return stopping_; });
}

void TlsListener::accept_connections() {
    {
        std::lock_guard lock(mutex_);
        accepting_ = true;
    }
    changed_.notify_all();
    while (true) {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
        SSL_set_fd(ssl, connection);
        if (SSL_accept(ssl) == 1) {
            serve_(ssl);
            SSL_shutdown(ssl);
        }
        // SSL_set_fd leaves the socket in the caller's ownership, so it is closed separately, also
        // after a failed handshake.
        SSL_free(ssl);
        close(connection);
    }
}

}  // namespace mirtolex_console::auth::testing_support
