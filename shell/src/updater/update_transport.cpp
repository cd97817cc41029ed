/*
 * Makes HTTPS GET requests through libcurl, into a string or a file descriptor. `fetch` and
 * `download` each describe their sink in a `Transfer` and hand it to `perform`, which sets up a
 * fresh curl handle, blocks until the transfer ends and turns its outcome into success or one
 * error text. While it runs, curl passes each received piece to the `Transfer`, which enforces the
 * size cap. Copies of a transport share the same constant settings, and one made by `stopped_by`
 * also carries a flag that is tested before a transfer starts and polled during it.
 */
#include "updater/update_transport.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mirtolex_console::updater {

namespace {

// The static local makes curl's global initialisation happen once, before any handle is created,
// even when several threads arrive together. A failure is remembered too and is not retried.
bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct CurlHandle {
    CURL* curl = curl_easy_init();
    ~CurlHandle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

// Curl does not copy its lists, so this must live until the transfer has ended. Freeing a null
// list is allowed.
struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
};

constexpr long receive_buffer_bytes = 512 * 1024;
constexpr std::string_view stopping_text = "the updater is stopping";

// A non-zero result makes curl end the transfer with `CURLE_ABORTED_BY_CALLBACK`, which `perform`
// reports as stopping.
int abort_when_stopping(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

}  // namespace

// One transfer's sink: a text body with a cap, or a file.
struct UpdateTransport::Transfer {
    std::size_t cap = 0;
    std::size_t received = 0;
    // When set, the body goes here and `fd` is not used.
    std::string* text = nullptr;
    int fd = -1;
    const std::function<void(std::span<const std::uint8_t>)>* on_bytes = nullptr;
    // This and `write_errno` keep the reason for a refusal, because curl reports any short return
    // from `receive` only as a general write error.
    bool over_cap = false;
    int write_errno = 0;

    // Curl always passes 1 as the second argument, so the third is the number of bytes. Returning
    // anything else than that number ends the transfer.
    static size_t receive(char* data, size_t, size_t size, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        // Tested before anything is stored: with a cap of 10 and 8 bytes received, a piece of 2 is
        // accepted, while a piece of 3 is refused whole.
        if (transfer.received + size > transfer.cap) {
            transfer.over_cap = true;
            return 0;
        }
        transfer.received += size;
        if (transfer.text) {
            transfer.text->append(data, size);
            return size;
        }
        // `write` may take only part of a piece, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        for (std::size_t written = 0; written < size;) {
            ssize_t put = ::write(transfer.fd, data + written, size - written);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // A write of zero bytes leaves no error in `errno`, so a full disk is reported in
                // its place.
                transfer.write_errno = put < 0 ? errno : ENOSPC;
                return 0;
            }
            written += static_cast<std::size_t>(put);
        }
        // Called only after the whole piece is written, so the callback sees the same bytes as the
        // file, in the same order.
        if (transfer.on_bytes && *transfer.on_bytes)
            (*transfer.on_bytes)({reinterpret_cast<const std::uint8_t*>(data), size});
        return size;
    }
};

std::expected<UpdateTransport, std::string> UpdateTransport::system() {
    if (!curl_ready()) return std::unexpected("libcurl did not start");
    return UpdateTransport(std::make_shared<const Settings>());
}

std::expected<UpdateTransport, std::string> UpdateTransport::for_tests(TestSetup setup) {
    if (!curl_ready()) return std::unexpected("libcurl did not start");
    return UpdateTransport(std::make_shared<const Settings>(
        Settings{std::move(setup.ca_pem), std::move(setup.connect_to), setup.stall_time,
                 setup.max_package_bytes}));
}

std::expected<void, std::string> UpdateTransport::perform(const std::string& url,
                                                          Transfer& transfer) const {
    // A flag that is already set ends the call before any connection is opened.
    if (stop_ && stop_->load()) return std::unexpected(std::string(stopping_text));
    CurlHandle handle;
    if (!handle.curl) return std::unexpected("libcurl did not start");
    CURL* curl = handle.curl;
    if (stop_) {
        // Curl calls the progress function only when this option is switched off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abort_when_stopping);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop_.get()));
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects have their own protocol list; without it a redirect could lead to plain http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Makes curl fail on statuses of 400 and above, so an error page does not reach the sink as if
    // it were the package.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Transfers run on worker threads, where curl must not use signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kConnectTime.count()));
    // Ends a transfer that stays below one byte a second for the stall time. There is no limit on
    // total time, so a slow download that keeps moving may finish.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(settings_->stall_time.count()));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    // Refuses at once when the host declares a larger size; the count in `receive` covers hosts
    // that declare none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.cap));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    CurlList routes;
    curl_blob test_ca{};
    if (!settings_->ca_pem.empty()) {
        // Not copied by curl: the text belongs to `settings_`, which lives beyond the transfer.
        test_ca = {const_cast<char*>(settings_->ca_pem.data()), settings_->ca_pem.size(),
                   CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &test_ca);
    }
    for (const auto& route : settings_->connect_to)
        routes.list = curl_slist_append(routes.list, route.c_str());
    if (routes.list) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, routes.list);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The sink's own reasons come first. Its refusals reach curl as a write error, which would
    // otherwise fall through to the last message and read as an unreachable host.
    if (transfer.over_cap || code == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected("the update host sent more than " + std::to_string(transfer.cap) +
                               " bytes");
    if (transfer.write_errno != 0)
        return std::unexpected(std::string("the update could not be written: ") +
                               std::strerror(transfer.write_errno));
    // The second half catches what curl lets through as success, such as a 304.
    if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && (status < 200 || status > 299)))
        return std::unexpected("the update host answered HTTP " + std::to_string(status));
    if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(std::string(stopping_text));
    if (code == CURLE_OPERATION_TIMEDOUT) return std::unexpected("the update host stopped sending");
    if (code == CURLE_PARTIAL_FILE)
        return std::unexpected("the update host's answer was cut short");
    if (code != CURLE_OK)
        return std::unexpected(std::string("the update host could not be reached: ") +
                               curl_easy_strerror(code));
    return {};
}

UpdateTransport UpdateTransport::stopped_by(std::shared_ptr<const std::atomic<bool>> stop) const {
    // Shares the settings but not the flag, so the transport it is called on is left unaffected.
    UpdateTransport stopped(settings_);
    stopped.stop_ = std::move(stop);
    return stopped;
}

std::expected<std::string, std::string> UpdateTransport::fetch(const std::string& url,
                                                               std::size_t cap) const {
    std::string body;
    Transfer transfer{.cap = cap, .text = &body};
    // On failure the part of the body already received is dropped.
    if (auto done = perform(url, transfer); !done) return std::unexpected(done.error());
    return body;
}

std::expected<void, std::string> UpdateTransport::download(
    const std::string& url, int fd,
    const std::function<void(std::span<const std::uint8_t>)>& on_bytes) const {
    // The descriptor stays the caller's and is not closed here. After a failure the file may hold
    // the first part of the package.
    Transfer transfer{.cap = settings_->max_package_bytes, .fd = fd, .on_bytes = &on_bytes};
    return perform(url, transfer);
}

}  // namespace mirtolex_console::updater
