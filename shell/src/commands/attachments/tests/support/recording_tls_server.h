#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/test_ca.h"
#include "support/tls_listener.h"

namespace mirtolex_console::commands::attachments::testing_support {

// One request as it arrived: "PUT /path HTTP/1.1", its headers as sent (names as written, in
// order) and the body read by Content-Length.
struct RecordedRequest {
    std::string request_line;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Every value of the header `name`, compared without regard to case.
    std::vector<std::string> values(std::string_view name) const;
};

// An HTTPS server on 127.0.0.1 (port chosen by the system) that records each request and answers
// with raw bytes, so tests control status, framing and stalls exactly.
class RecordingTlsServer {
  public:
    struct Reply {
        std::string bytes;
        // After writing, hold the connection open this long (or until the server stops).
        std::chrono::milliseconds hold{0};
        // Read the next request from the same connection afterwards.
        bool keep_alive = false;
        // Close the connection without writing anything.
        bool hang_up = false;
    };
    using Handler = std::function<Reply(const RecordedRequest&)>;

    RecordingTlsServer(const auth::testing_support::TestCa& ca, Handler handler);
    RecordingTlsServer(const RecordingTlsServer&) = delete;
    RecordingTlsServer& operator=(const RecordingTlsServer&) = delete;

    int port() const { return listener_.port(); }
    std::vector<RecordedRequest> requests() const;

  private:
    void serve_connection(ssl_st* connection);

    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    auth::testing_support::TlsListener listener_;  // last: its thread stops before the rest goes
};

}  // namespace mirtolex_console::commands::attachments::testing_support
