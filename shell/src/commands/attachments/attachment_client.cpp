/*
 * Runs attachment GETs and PUTs through libcurl and turns each outcome into a result or a finished
 * error sentence. perform() takes a handle from the pool, points the callbacks at one Exchange on
 * its stack and blocks until the transfer ends. The callbacks judge the response as it arrives and
 * may cut it short, leaving their verdict in the Exchange. perform() therefore reads that verdict
 * before libcurl's own result code, which reports a deliberate stop as an error. Copies of a
 * client share one pool, whose idle list is guarded by a mutex.
 */
#include "commands/attachments/attachment_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "auth/hardened_tls.h"
#include "commands/attachments/header_text.h"

namespace mirtolex_console::commands::attachments {
namespace {

using auth::CurlList;
using auth::trim_header_space;

bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Control characters other than tab would end the header line early or smuggle another one.
bool is_header_value(std::string_view value) {
    return std::ranges::none_of(value, [](char c) {
        // The cast matters where char is signed: byte 0xC3 would be -61 there and count as below
        // 0x20, so non-ASCII values would be refused.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

std::expected<void, std::string> check_header(std::string_view name, std::string_view value) {
    // The empty name needs its own test because all_of is true for an empty range. An empty value
    // is allowed, and perform() writes it in a special form.
    if (name.empty() || !std::ranges::all_of(name, is_token_char))
        return std::unexpected("a header name is not valid");
    if (!is_header_value(value))
        return std::unexpected("the value of the header '" + std::string(name) + "' is not valid");
    return {};
}

}  // namespace

// Idle easy handles keep their connections open, so handing them from one transfer to the next
// is the connection pool.
struct AttachmentClient::Pool {
    Pool(auth::HardenedTls tls, std::chrono::milliseconds time_limit)
        : tls(std::move(tls)), time_limit(time_limit) {}

    const auth::HardenedTls tls;
    const std::chrono::milliseconds time_limit;
    std::mutex mutex;
    std::vector<CURL*> idle;

    // Limits only the handles kept for reuse, not the transfers running at once: a ninth parallel
    // transfer gets a new handle, which release() frees if eight are already idle.
    static constexpr std::size_t kMaxIdle = 8;

    // Frees idle handles only; one that is still out belongs to the perform() call that took it.
    ~Pool() {
        for (CURL* handle : idle) curl_easy_cleanup(handle);
    }

    // Takes the handle released last, whose connection is the least likely to have timed out. A
    // new handle is made outside the lock so other transfers need not wait. The result is null if
    // libcurl cannot make one, and otherwise has to go back through release().
    CURL* acquire() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                return handle;
            }
        }
        return curl_easy_init();
    }

    void release(CURL* handle) {
        // Reset drops the options, including pointers into the finished perform() call's stack,
        // but keeps the open connections. It has to happen before the handle goes on the idle
        // list, where another thread can take it.
        curl_easy_reset(handle);
        std::lock_guard lock(mutex);
        if (idle.size() < kMaxIdle) {
            idle.push_back(handle);
            return;
        }
        curl_easy_cleanup(handle);
    }
};

// Holds references and views to the caller's arguments, so it must not outlive the get() or put()
// call that builds it.
struct AttachmentClient::Request {
    const std::string& url;
    std::string_view purpose;
    const std::map<std::string, std::string>* headers = nullptr;
    std::optional<std::span<const std::uint8_t>> upload;  // PUT when present, else GET
};

namespace {

// What the headers of the latest response said; a new status line starts a fresh one.
struct ResponseHead {
    // Stays 0 when the status line has no readable number, and on_header then treats the block
    // like an interim response.
    long status = 0;
    std::optional<std::string> content_type;
    std::optional<std::string> content_length;
    bool transfer_encoded = false;
    // Set at the blank line that ends a final response's headers. perform() uses it to tell a
    // failure before the response from one while reading the body.
    bool complete = false;
};

// Working state of one transfer, handed to each callback as its user pointer. It must stay in
// place until curl_easy_perform returns.
struct Exchange {
    std::string_view purpose;
    bool reads_body = true;
    std::span<const std::uint8_t> upload;
    std::size_t uploaded = 0;

    ResponseHead head;
    // Set when the exchange was ended on purpose from a callback.
    std::optional<std::string> refusal;
    // Marks an upload that got a 2xx status, so that stopping the transfer at that point counts as
    // success.
    bool accepted = false;
    std::vector<std::uint8_t> body;
};

// Length checks on the final response's headers, before any of its body arrives.
std::optional<std::string> check_declared_length(Exchange& exchange) {
    if (!exchange.head.content_length || exchange.head.transfer_encoded)
        return "The attachment length is unknown.";
    const std::string& text = *exchange.head.content_length;
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // from_chars stops at the first character that is not a digit, so "12a" is an unknown length,
    // and so is "-5".
    if (text.empty() || end != text.data() + text.size())
        return "The attachment length is unknown.";
    // Digits too large for 64 bits are consumed to the end but leave length at 0. Without this
    // test such a length would pass the limit check below.
    if (error == std::errc::result_out_of_range)
        return "The attachment is too large (" + text + " bytes).";
    // A length of exactly 67108864 passes; 67108865 is refused.
    if (length > AttachmentClient::kMaxObjectBytes)
        return "The attachment is too large (" + std::to_string(length) + " bytes).";
    // Reserved only after the limit check, so a header cannot cause a larger allocation. on_body
    // can then append without moving the data.
    exchange.body.reserve(static_cast<std::size_t>(length));
    return std::nullopt;
}

// libcurl calls this once per header line. Returning anything but the line's length aborts the
// transfer, which is how the code below stops one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A status line starts the headers of a new (possibly interim) response.
        const auto space = line.find(' ');
        exchange.head = ResponseHead{};
        if (space != std::string_view::npos)
            std::from_chars(line.data() + space + 1, line.data() + line.size(),
                            exchange.head.status);
        return length;
    }
    // A line with content is a header field; one that trims to nothing ends the header block. If a
    // field is repeated, the last value is the one kept.
    if (!trim_header_space(line).empty()) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return length;
        const auto name = trim_header_space(line.substr(0, colon));
        const auto value = std::string(trim_header_space(line.substr(colon + 1)));
        if (same_header_name(name, "content-type")) exchange.head.content_type = value;
        if (same_header_name(name, "content-length")) exchange.head.content_length = value;
        if (same_header_name(name, "transfer-encoding")) exchange.head.transfer_encoded = true;
        return length;
    }
    if (exchange.head.status < 200) return length;  // the end of an interim response
    exchange.head.complete = true;
    // Redirects land here too, since they are not followed. A 404 on a preview gives "The
    // attachment preview failed (404)." and its error page is never read.
    if (exchange.head.status > 299) {
        exchange.refusal = "The attachment " + std::string(exchange.purpose) + " failed (" +
                           std::to_string(exchange.head.status) + ").";
        return 0;
    }
    // Returning 0 makes libcurl report an error, so accepted has to be set first for perform() to
    // see success.
    if (!exchange.reads_body) {
        exchange.accepted = true;
        return 0;
    }
    exchange.refusal = check_declared_length(exchange);
    return exchange.refusal ? 0 : length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    // Tested before the bytes are added, so the body never grows past kMaxObjectBytes.
    if (exchange.body.size() + length > AttachmentClient::kMaxObjectBytes) {
        exchange.refusal = "The attachment could not be read: more bytes than declared";
        return CURL_WRITEFUNC_ERROR;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    exchange.body.insert(exchange.body.end(), bytes, bytes + length);
    return length;
}

// Hands out the next part of the body: 20 bytes through a 16-byte buffer go as 16 and then 4, and
// a further call gives 0, which means the end.
std::size_t on_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const auto rest = exchange.upload.subspan(exchange.uploaded);
    const std::size_t length = std::min(size * count, rest.size());
    std::memcpy(buffer, rest.data(), length);
    exchange.uploaded += length;
    return length;
}

// libcurl sends the body again when a pooled connection turns out to be closed.
int on_upload_seek(void* user, curl_off_t offset, int origin) {
    auto& exchange = *static_cast<Exchange*>(user);
    // Keeps uploaded within the body, which subspan in on_upload relies on. An offset equal to the
    // size is allowed and leaves nothing to send.
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::uint64_t>(offset) > exchange.upload.size())
        return CURL_SEEKFUNC_CANTSEEK;
    exchange.uploaded = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

}  // namespace

std::expected<AttachmentClient, std::string> AttachmentClient::build() {
    return make(auth::HardenedTls::builtin(), kTimeLimit);
}

std::expected<AttachmentClient, std::string> AttachmentClient::for_tests(TestSetup setup) {
    return make(auth::HardenedTls::for_tests(std::move(setup.ca_pem), std::move(setup.connect_to)),
                setup.time_limit);
}

std::expected<AttachmentClient, std::string> AttachmentClient::make(
    auth::HardenedTls tls, std::chrono::milliseconds limit) {
    if (const auto ready = tls.ready(); !ready) return std::unexpected(ready.error());
    auto pool = std::make_shared<Pool>(std::move(tls), limit);
    // Makes one handle up front so that a libcurl that cannot start fails here and not in the
    // first transfer. The handle then waits in the pool for that transfer.
    CURL* first = pool->acquire();
    if (!first) return std::unexpected("no libcurl handle");
    pool->release(first);
    return AttachmentClient(std::move(pool));
}

std::expected<AttachmentClient::Download, std::string> AttachmentClient::get(
    const std::string& url, std::string_view purpose) const {
    return perform(Request{url, purpose, nullptr, std::nullopt});
}

std::expected<void, std::string> AttachmentClient::put(
    const std::string& url, const std::map<std::string, std::string>& headers,
    std::span<const std::uint8_t> body, std::string_view purpose) const {
    // An empty body still counts as present, so it is sent as a PUT and does not turn into a GET.
    const auto result = perform(Request{url, purpose, &headers, body});
    if (!result) return std::unexpected(result.error());
    return {};
}

std::expected<AttachmentClient::Download, std::string> AttachmentClient::perform(
    const Request& request) const {
    const std::string failed = "The attachment " + std::string(request.purpose) + " failed: ";

    // Without "Expect:" libcurl announces large bodies and waits for an interim answer.
    CurlList headers(curl_slist_append(nullptr, "Expect:"));
    if (request.headers) {
        for (const auto& [name, value] : *request.headers) {
            if (const auto valid = check_header(name, value); !valid)
                return std::unexpected(failed + valid.error());
            // libcurl drops a header written as "name:" with no value; "name;" is its form for
            // sending one that is empty.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            // release() has to come first: append returns the same list head, and reset would
            // otherwise free the list it had just been given.
            headers.reset(curl_slist_append(headers.release(), line.c_str()));
        }
    }
    // Taken only after the headers have passed, because the returns above would not give a handle
    // back.
    CURL* curl = pool_->acquire();
    if (!curl) return std::unexpected(failed + "no libcurl handle");
    Exchange exchange;
    exchange.purpose = request.purpose;
    exchange.reads_body = !request.upload;
    if (request.upload) exchange.upload = *request.upload;
    char error_text[CURL_ERROR_SIZE] = {};

    // libcurl keeps pointers to option lists instead of copying them, so both routes and headers
    // stay in named variables until the transfer is over.
    const CurlList routes = pool_->tls.apply(curl, "https", pool_->time_limit);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    if (request.upload) {
        // A read callback with a known size: a plain PUT with Content-Length and no form type.
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_upload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &exchange);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, on_upload_seek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &exchange);
        // curl_easy_setopt takes variable arguments, so the size has to be passed as exactly a
        // curl_off_t.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(request.upload->size()));
    }

    const CURLcode code = curl_easy_perform(curl);
    pool_->release(curl);

    // The order matters: a transfer stopped by a callback also has an error in code, which would
    // hide the refusal or turn an accepted upload into a failure.
    if (exchange.refusal) return std::unexpected(*exchange.refusal);
    if (exchange.accepted) return Download{};
    if (code != CURLE_OK) {
        // libcurl does not fill the buffer for each error, so the general text for the code is the
        // fallback.
        const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
        if (exchange.head.complete)
            return std::unexpected("The attachment could not be read: " + detail);
        return std::unexpected(failed + detail);
    }
    if (!exchange.head.complete) return std::unexpected(failed + "no response");
    return Download{std::move(exchange.head.content_type), std::move(exchange.body)};
}

}  // namespace mirtolex_console::commands::attachments
