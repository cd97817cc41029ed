#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_ca.h"

namespace mirtolex_console::auth::testing_support {

// An HTTPS server on 127.0.0.1 (port chosen by the system) that answers each request with raw
// bytes written in the given pieces, so tests control framing, sizes and stalls exactly.
class TlsTestServer {
  public:
    struct Reply {
        std::vector<std::string> pieces;
        // Wait this long (or until the server stops) before writing anything.
        std::chrono::milliseconds stall{0};
    };
    using Handler = std::function<Reply(const std::string& request_head)>;

    TlsTestServer(const TestCa& ca, Handler handler);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() const;

  private:
    void serve();

    Handler handler_;
    void* context_ = nullptr;  // SSL_CTX
    int listener_ = -1;
    int port_ = 0;
    bool stopping_ = false;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace mirtolex_console::auth::testing_support
