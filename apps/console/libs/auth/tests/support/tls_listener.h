#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "test_ca.h"

struct ssl_st;  // OpenSSL's SSL

namespace mirtolex_console::auth::testing_support {

// Listens on 127.0.0.1 (port chosen by the system) with the test CA's server certificate and
// serves one connection at a time on a thread of its own: after the TLS handshake `serve` has the
// connection until it returns; then it is shut down and closed.
class TlsListener {
  public:
    using Serve = std::function<void(ssl_st* connection)>;

    TlsListener(const TestCa& ca, Serve serve);
    // Stops accepting, ends any wait and waits for the connection being served.
    ~TlsListener();
    TlsListener(const TlsListener&) = delete;
    TlsListener& operator=(const TlsListener&) = delete;

    int port() const { return port_; }

    // Waits `time`, or less when the listener stops meanwhile; true when it stopped.
    bool wait_unless_stopped(std::chrono::milliseconds time);

  private:
    void accept_connections();

    Serve serve_;
    void* context_ = nullptr;  // SSL_CTX
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    bool accepting_ = false;
    bool stopping_ = false;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace mirtolex_console::auth::testing_support
