/*
 * Runs one HTTP exchange per call on a fresh libcurl handle and returns the whole response in
 * memory. The factories go through build, which checks the TLS rules and libcurl before a
 * transport is handed out. During execute, libcurl feeds the body and header callbacks, which fill
 * an Exchange on the caller's stack. A failed transfer becomes a TransportError, while an HTTP
 * error status is still an ordinary response.
 */
#include "auth/hardened_transport.h"

#include <curl/curl.h>

#include <memory>

#include "auth/hardened_tls.h"

namespace mirtolex_console::auth {
namespace {

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// Reached by both callbacks through libcurl's user pointer, so it has to outlive
// curl_easy_perform.
struct Exchange {
    std::size_t cap;
    HttpResponse response;
    bool oversized = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    // Checked before appending, so the stored body never grows past the cap. With a cap of 65536
    // and 65000 bytes held, a chunk of 536 is taken and one of 537 is refused.
    if (exchange.response.body.size() + length > exchange.cap) {
        exchange.oversized = true;
        // Makes curl_easy_perform stop with an error; the flag set above tells execute the real
        // reason.
        return CURL_WRITEFUNC_ERROR;
    }
    exchange.response.body.append(data, length);
    return length;
}

// libcurl calls this once for each complete header line, the status line and the closing blank
// line included.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    // A status line starts the headers of a new (possibly interim) response.
    if (line.starts_with("HTTP/")) {
        exchange.response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        exchange.response.headers.emplace_back(
            std::string(trim_header_space(line.substr(0, colon))),
            std::string(trim_header_space(line.substr(colon + 1))));
    }
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

// Connect groups the failures in reaching the host and agreeing on TLS: name lookup, connecting,
// handshake and certificate errors. Codes not named here, such as a connection lost while
// receiving, become Other.
TransportErrorKind classify(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return TransportErrorKind::Timeout;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_CLIENTCERT:
            return TransportErrorKind::Connect;
        default:
            return TransportErrorKind::Other;
    }
}

}  // namespace

std::string TransportError::display() const {
    switch (kind) {
        case TransportErrorKind::Connect:
            return "connect error: " + message;
        case TransportErrorKind::Timeout:
            return "timeout: " + message;
        case TransportErrorKind::Other:
            break;
    }
    return "transport error: " + message;
}

std::string OversizedResponse::display() const {
    return "the response exceeded the " + std::to_string(cap) + " byte cap";
}

std::string OversizedResponse::debug() const {
    return "OversizedResponse(" + std::to_string(cap) + ")";
}

std::expected<HardenedTransport, std::string> HardenedTransport::with_cap(std::size_t cap) {
    return build(HardenedTransport(cap, std::make_shared<const HardenedTls>(HardenedTls::builtin()),
                                   kTimeLimit));
}

std::expected<HardenedTransport, std::string> HardenedTransport::for_tests(std::size_t cap,
                                                                           TestSetup setup) {
    return build(HardenedTransport(cap,
                                   std::make_shared<const HardenedTls>(HardenedTls::for_tests(
                                       std::move(setup.ca_pem), std::move(setup.connect_to))),
                                   setup.time_limit));
}

std::expected<HardenedTransport, std::string> HardenedTransport::build(
    HardenedTransport transport) {
    if (const auto ready = transport.tls_->ready(); !ready)
        return std::unexpected("Failed to build HTTP client: " + ready.error());
    // A trial handle, freed at once, so that a libcurl that cannot make handles shows up here;
    // execute creates its own.
    if (!CurlHandle(curl_easy_init()))
        return std::unexpected("Failed to build HTTP client: no libcurl handle");
    return transport;
}

// No handle is kept between calls, so connections and options do not carry over from one request
// to the next.
std::expected<HttpResponse, TransportError> HardenedTransport::execute(
    const HttpRequest& request) const {
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return std::unexpected(TransportError{TransportErrorKind::Other, "no libcurl handle"});
    CURL* curl = handle.get();
    Exchange exchange{cap_, {}, false};
    char error_text[CURL_ERROR_SIZE] = {};

    // Held until the function returns, as libcurl uses the list during the transfer. The two
    // protocols match the schemes that IdentityClient::build accepts.
    const CurlList routes = tls_->apply(curl, "http,https", time_limit_);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // CURLOPT_CUSTOMREQUEST changes only the method word; without NOBODY libcurl would wait for a
    // body that a HEAD answer does not have.
    if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (request.body) {
        // libcurl does not copy these bytes, so the request has to stay unchanged until the
        // transfer ends. The explicit size lets a body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
    }

    CurlList headers;
    for (const auto& [name, value] : request.headers) {
        // libcurl reads "Name:" with nothing after it as an order to remove that header; "Name;"
        // sends it with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);

    const CURLcode code = curl_easy_perform(curl);
    // Tested before the result code, because stopping the write also makes the transfer fail, and
    // the general write error would hide the cap message.
    if (exchange.oversized)
        return std::unexpected(
            TransportError{TransportErrorKind::Other, OversizedResponse{cap_}.display()});
    if (code != CURLE_OK) {
        // The buffer starts zeroed, so an empty one means libcurl left no detail and its general
        // text for the code is used.
        const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
        return std::unexpected(TransportError{classify(code), detail});
    }
    // Statuses such as 302 or 500 arrive here too, and the caller has to judge them.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.response.status);
    return std::move(exchange.response);
}

}  // namespace mirtolex_console::auth
