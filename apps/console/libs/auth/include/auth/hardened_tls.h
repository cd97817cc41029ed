#pragma once

#include <curl/curl.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mirtolex_console::auth {

struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// The TLS rules every HTTPS client of the program sets on its libcurl handles: peers verified
// against the root certificates built into the program (never the system's store), no redirects
// followed, only the protocols the client names, one time limit for the whole exchange.
class HardenedTls {
  public:
    static HardenedTls builtin();

    // For tests only: trust `ca_pem` instead of the built-in roots and send "host:port" pairs to
    // other addresses (curl's "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" form).
    static HardenedTls for_tests(std::string ca_pem, std::vector<std::string> connect_to);

    // Whether libcurl started and there are roots to trust: "libcurl did not start" or "no
    // trusted root certificates" when not.
    std::expected<void, std::string> ready() const;

    // Sets the rules on `curl`; `protocols` is curl's list form ("https", "http,https"). The
    // roots are not copied, and the returned routes must outlive the transfer.
    CurlList apply(CURL* curl, const char* protocols, std::chrono::milliseconds time_limit) const;

  private:
    HardenedTls(std::shared_ptr<const std::string> roots, std::vector<std::string> connect_to)
        : roots_(std::move(roots)), connect_to_(std::move(connect_to)) {}

    std::shared_ptr<const std::string> roots_;  // PEM
    std::vector<std::string> connect_to_;
};

// A header line's name or value as curl hands it over, without the surrounding blanks and the
// line end.
inline std::string_view trim_header_space(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace mirtolex_console::auth
