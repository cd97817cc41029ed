#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirtolex_console::auth {

class HardenedTls;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;
    std::string body;
};

enum class TransportErrorKind { Connect, Timeout, Other };

struct TransportError {
    TransportErrorKind kind;
    std::string message;

    // How the identity client prints it: "connect error: …", "timeout: …", "transport error: …".
    std::string display() const;
};

// A body larger than the cap.
struct OversizedResponse {
    std::size_t cap;

    std::string display() const;  // "the response exceeded the {} byte cap"
    std::string debug() const;    // "OversizedResponse({})"
};

// The only transport the identity client is given: TLS verified against the root certificates
// built into the program (never the system store), no redirects followed, one time limit for the
// whole exchange, and a cap on the body enforced while it arrives. No retries.
class HardenedTransport {
  public:
    static constexpr std::chrono::milliseconds kTimeLimit{30'000};

    static std::expected<HardenedTransport, std::string> with_cap(std::size_t cap);

    // For tests only: trust `ca_pem` instead of the built-in roots, send "host:port" pairs to
    // other addresses (curl's "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" form) and use another
    // time limit.
    struct TestSetup {
        std::string ca_pem;
        std::vector<std::string> connect_to;
        std::chrono::milliseconds time_limit = kTimeLimit;
    };
    static std::expected<HardenedTransport, std::string> for_tests(std::size_t cap,
                                                                   TestSetup setup);

    std::expected<HttpResponse, TransportError> execute(const HttpRequest& request) const;

    std::size_t cap() const { return cap_; }

  private:
    HardenedTransport(std::size_t cap, std::shared_ptr<const HardenedTls> tls,
                      std::chrono::milliseconds time_limit)
        : cap_(cap), tls_(std::move(tls)), time_limit_(time_limit) {}

    static std::expected<HardenedTransport, std::string> build(HardenedTransport transport);

    std::size_t cap_;
    std::shared_ptr<const HardenedTls> tls_;
    std::chrono::milliseconds time_limit_;
};

}  // namespace mirtolex_console::auth
