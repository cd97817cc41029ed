/*
 * Puts one set of TLS and transfer rules on a libcurl handle. A HardenedTls shares ownership of
 * its PEM text, and apply lends those bytes to the handle, so the object has to stay alive until
 * the transfer ends. Callers check ready first, since apply itself reports no failure.
 */
#include "auth/hardened_tls.h"

#include "auth/builtin_roots.h"

namespace mirtolex_console::auth {
namespace {

// The local static makes the global start-up run once, even with several threads calling, and a
// failure is remembered rather than retried.
bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// One copy of the built-in roots, shared by the instances that builtin returns.
const std::shared_ptr<const std::string>& builtin_root_set() {
    static const auto roots = std::make_shared<const std::string>(builtin_roots());
    return roots;
}

}  // namespace

HardenedTls HardenedTls::builtin() { return HardenedTls(builtin_root_set(), {}); }

HardenedTls HardenedTls::for_tests(std::string ca_pem, std::vector<std::string> connect_to) {
    return HardenedTls(std::make_shared<const std::string>(std::move(ca_pem)),
                       std::move(connect_to));
}

std::expected<void, std::string> HardenedTls::ready() const {
    if (!curl_ready()) return std::unexpected("libcurl did not start");
    if (roots_->empty()) return std::unexpected("no trusted root certificates");
    return {};
}

CurlList HardenedTls::apply(CURL* curl, const char* protocols,
                            std::chrono::milliseconds time_limit) const {
    // libcurl keeps its own copy of the blob record, but not of the bytes it points to.
    curl_blob roots{const_cast<char*>(roots_->data()), roots_->size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots);
    // Unset both, or libcurl also trusts the system's certificate store.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes the certificate's name match the host; the peer check alone would accept a valid
    // certificate issued for another host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl takes 0 to mean no limit at all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    CurlList routes;
    for (const auto& route : connect_to_)
        routes.reset(curl_slist_append(routes.release(), route.c_str()));
    if (routes) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, routes.get());
    return routes;
}

}  // namespace mirtolex_console::auth
