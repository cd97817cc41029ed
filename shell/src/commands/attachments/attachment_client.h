#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirtolex_console::auth {
class HardenedTls;
}

namespace mirtolex_console::commands::attachments {

// The one HTTP client of the attachment transfers: TLS verified against the root certificates
// built into the program, no redirects followed, one time limit for each whole transfer, and a
// pool of connections shared by transfers running at once. No retries.
//
// `purpose` names the transfer in error texts ("preview", "download", "upload"). Every error is
// the whole user-facing sentence.
class AttachmentClient {
  public:
    static constexpr std::chrono::milliseconds kTimeLimit{300'000};
    // A downloaded object may hold at most this many bytes; the declared length is checked
    // before any of the body is read.
    static constexpr std::size_t kMaxObjectBytes = 67'108'864;

    static std::expected<AttachmentClient, std::string> build();

    // For tests only: trust `ca_pem` instead of the built-in roots, reach hosts through curl's
    // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" routes and use another time limit.
    struct TestSetup {
        std::string ca_pem;
        std::vector<std::string> connect_to;
        std::chrono::milliseconds time_limit = kTimeLimit;
    };
    static std::expected<AttachmentClient, std::string> for_tests(TestSetup setup);

    struct Download {
        std::optional<std::string> content_type;
        std::vector<std::uint8_t> body;
    };
    // GET, answering the whole body once its declared length passed the limit.
    std::expected<Download, std::string> get(const std::string& url,
                                             std::string_view purpose) const;

    // PUT of `body` with `headers` as given (the caller leaves out the ones the client owns).
    // Accepted on a 2xx status; the response body is not read.
    std::expected<void, std::string> put(const std::string& url,
                                         const std::map<std::string, std::string>& headers,
                                         std::span<const std::uint8_t> body,
                                         std::string_view purpose) const;

  private:
    struct Pool;
    struct Request;

    explicit AttachmentClient(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
    static std::expected<AttachmentClient, std::string> make(auth::HardenedTls tls,
                                                             std::chrono::milliseconds limit);
    std::expected<Download, std::string> perform(const Request& request) const;

    std::shared_ptr<Pool> pool_;
};

}  // namespace mirtolex_console::commands::attachments
