#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "test_ca.h"
#include "tls_listener.h"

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
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    int port() const { return listener_.port(); }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port()); }
    std::vector<std::string> requests() const;

  private:
    void serve(ssl_st* connection);

    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    TlsListener listener_;  // last: its thread stops before the members it uses go
};

}  // namespace mirtolex_console::auth::testing_support
