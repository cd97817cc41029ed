/*
 * Serves the page's calls, its script events and the test controls over a loopback HTTP port. A
 * request passes the token check, is routed by path and method, and is either answered at once or
 * paused until a command result or a script line arrives. Script lines enter through push_script,
 * which logs them and then wakes the waiting polls. The log, the polls and the paused messages
 * have no locks, so they belong to the main loop's thread; results from elsewhere reach it through
 * an idle callback.
 */
#include "bridge_server.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/script_call.h"

namespace mirtolex_console::bridge_host {

namespace {

constexpr std::string_view ipc_prefix = "/__mzx/ipc/";
constexpr std::string_view key_header = "x-mzx-key";
// An event poll with nothing to tell answers empty after this long; the client asks again.
constexpr guint poll_wait_ms = 20'000;

void set_reply(SoupServerMessage* message, guint status, const char* content_type,
               std::string_view body) {
    soup_server_message_set_status(message, status, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control",
                                 "no-store");
    // SOUP_MEMORY_COPY makes libsoup take its own copy, so callers may pass a temporary, as
    // set_json does with the dumped text.
    soup_server_message_set_response(message, content_type, SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

void set_json(SoupServerMessage* message, guint status, const nlohmann::json& body) {
    set_reply(message, status, "application/json", body.dump());
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char above 127 can be.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string request_body(SoupServerMessage* message) {
    GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(message));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // GLib may give a null pointer for an empty body, and the string must not be built from null
    // even when the size is 0.
    std::string body(data ? data : "", size);
    g_bytes_unref(bytes);
    return body;
}

// The view points into the message's own header storage, so it must not outlive the message or a
// change to its headers. A missing header gives nullopt, which differs from one that is present
// but empty.
std::optional<std::string_view> header(SoupServerMessage* message, const char* name) {
    const char* value =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

// Runs `work` on the main loop's next turn, from any thread: never inside a request handler.
void later(std::function<void()> work) {
    // The work moves to the heap because the idle source outlives this call. The destroy notify
    // deletes it once the source is removed, after its single run.
    auto* owned = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

// A request answered later; its client may have gone by then.
struct BridgeServer::Pending {
    // Without the pause libsoup would send the response as soon as the request handler returns.
    // The extra reference keeps the message valid until this object ends, even if the client
    // leaves first.
    explicit Pending(SoupServerMessage* held) : message(held) {
        g_object_ref(message);
        soup_server_message_pause(message);
        disconnected = g_signal_connect(message, "disconnected", G_CALLBACK(on_disconnected), this);
    }
    // The signal handler holds a raw pointer to this object, so it is disconnected before the
    // message is released; a later "disconnected" would otherwise write to freed memory.
    ~Pending() {
        g_signal_handler_disconnect(message, disconnected);
        g_object_unref(message);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    void answer(guint status, const char* content_type, std::string_view body) {
        // The first answer wins, and a message whose client has left is not touched again. That
        // lets a timeout and a new script line both try to answer the same request.
        if (answered || gone) return;
        answered = true;
        set_reply(message, status, content_type, body);
        soup_server_message_unpause(message);
    }

    static void on_disconnected(SoupServerMessage*, gpointer self) {
        static_cast<Pending*>(self)->gone = true;
    }

    SoupServerMessage* message;
    gulong disconnected = 0;
    bool gone = false;
    bool answered = false;
};

struct BridgeServer::Poll {
    explicit Poll(SoupServerMessage* message, std::uint64_t after_sequence)
        : pending(message), after(after_sequence) {}
    // Zero means no timer is live. Removing the source also runs its destroy notify, which frees
    // the weak pointer the timer holds.
    ~Poll() {
        if (timeout != 0) g_source_remove(timeout);
    }
    Poll(const Poll&) = delete;
    Poll& operator=(const Poll&) = delete;

    Pending pending;
    std::uint64_t after;
    guint timeout = 0;
};

BridgeServer::BridgeServer(Setup setup, HeadlessApp& app)
    : setup_(std::move(setup)), app_(app), token_(random_secret()) {}

std::expected<std::unique_ptr<BridgeServer>, std::string> BridgeServer::start(Setup setup,
                                                                              HeadlessApp& app) {
    // The constructor is private, so make_unique cannot reach it. From here each early return lets
    // the destructor release whatever has been created.
    std::unique_ptr<BridgeServer> server(new BridgeServer(std::move(setup), app));
    server->server_ = soup_server_new("server-header", "mzx-bridge-host", nullptr);
    // The null path registers on_request for all paths. It receives the raw object address, which
    // stays the same when the unique_ptr is handed to the caller.
    soup_server_add_handler(server->server_, nullptr, on_request, server.get(), nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port, so the real number has to be read back from the
    // server's URIs below.
    if (!soup_server_listen_local(server->server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        return std::unexpected("cannot listen on 127.0.0.1: " + why);
    }
    GSList* uris = soup_server_get_uris(server->server_);
    if (uris != nullptr)
        server->port_ = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (server->port_ == 0) return std::unexpected("the server has no port");
    return server;
}

BridgeServer::~BridgeServer() {
    // Dropping the polls first stops their timers and releases their paused messages while the
    // server still exists.
    polls_.clear();
    if (server_ != nullptr) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
}

void BridgeServer::push_script(std::string script) {
    // The line must be in the log before the polls are checked, since they are compared with the
    // log's last number.
    log_.append(std::move(script));
    answer_polls();
}

namespace {

std::string events_after(const ScriptLog& log, std::uint64_t sequence) {
    nlohmann::json events = nlohmann::json::array();
    for (auto& entry : log.after(sequence))
        events.push_back({{"seq", entry.sequence}, {"script", std::move(entry.script)}});
    return nlohmann::json{{"events", events}, {"last", log.last()}}.dump();
}

}  // namespace

void BridgeServer::answer_polls() {
    std::erase_if(polls_, [this](const std::shared_ptr<Poll>& poll) {
        if (poll->pending.gone || poll->pending.answered) return true;
        if (poll->after >= log_.last()) return false;
        poll->pending.answer(200, "application/json", events_after(log_, poll->after));
        return true;
    });
}

void BridgeServer::on_request(SoupServer*, SoupServerMessage* message, const char* path,
                              GHashTable* query, gpointer self) {
    auto* server = static_cast<BridgeServer*>(self);
    // A loopback port is open to every local user: only the one who started the host has this.
    if (!bearer_matches(header(message, "Authorization"), server->token_)) {
        soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                     "WWW-Authenticate", "Bearer");
        set_reply(message, 401, "text/plain", "Unauthorized");
        return;
    }
    server->serve(message, path ? path : "/", query);
}

void BridgeServer::serve(SoupServerMessage* message, std::string_view path, GHashTable* query) {
    const std::string_view method = soup_server_message_get_method(message);
    const bool get = method == "GET";
    const bool post = method == "POST";
    // Only this prefix answers a wrong method with 405; on the other routes a wrong method falls
    // through to the 404 at the end.
    if (path.starts_with(ipc_prefix)) {
        if (!post) return set_reply(message, 405, "text/plain", "Method Not Allowed");
        return serve_ipc(message, path);
    }
    if (path == "/bridge/page-script" && get)
        return set_reply(message, 200, "text/javascript", setup_.page_script);
    if (path == "/bridge/network" && get) return set_json(message, 200, setup_.network);
    if (path == "/bridge/events" && get) return serve_events(message, query);
    if (path == "/bridge/message" && post) return serve_message(message);
    if (path.starts_with("/control/") && post) return serve_control(message, path);
    set_reply(message, 404, "text/plain", "Not Found");
}

void BridgeServer::call(SoupServerMessage* message, invoke::InvokeRequest request,
                        bool byte_reply_form) {
    // The callback and the queued work share ownership, so the paused message lives until the
    // result is delivered. The reply goes through later() even when the handler calls back at
    // once, so it is not sent from inside the request handler or from another thread.
    auto pending = std::make_shared<Pending>(message);
    setup_.handler(std::move(request), [pending, byte_reply_form](invoke::CommandResult result) {
        later([pending, byte_reply_form, result = std::move(result)] {
            // In this form a failed command still has status 200, with the failure in the "err"
            // field; the byte form below reports it as status 400 with plain text.
            if (!byte_reply_form)
                return pending->answer(200, "application/json", message_reply(result));
            // The answers of the shell's own scheme to a call with a byte body.
            if (!result) return pending->answer(400, "text/plain; charset=utf-8", result.error());
            if (const auto* bytes = std::get_if<invoke::RawBytes>(&*result)) {
                return pending->answer(
                    200, "application/octet-stream",
                    std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            }
            pending->answer(200, "application/json", std::get<invoke::ReplyJson>(*result).dump());
        });
    });
}

void BridgeServer::serve_message(SoupServerMessage* message) {
    auto request = read_message_call(request_body(message), setup_.launch_key);
    if (!request) return set_reply(message, 403, "text/plain", "Forbidden");
    call(message, std::move(*request), false);
}

void BridgeServer::serve_ipc(SoupServerMessage* message, std::string_view path) {
    invoke::InvokeRequest request;
    std::string key;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    // Names are lowered before they are stored, so lookups need only one spelling and a later
    // header of the same name replaces an earlier one. The launch key and the bearer token are
    // held back from the command's headers.
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        std::string lowered = lower(name);
        if (lowered == key_header) {
            key = value;
        } else if (lowered != "authorization") {
            request.headers[std::move(lowered)] = value;
        }
    }
    if (!platform::same_secret(key, setup_.launch_key))
        return set_reply(message, 403, "text/plain", "Forbidden");
    const std::string encoded(path.substr(ipc_prefix.size()));
    // The escaped name "a%20b" becomes "a b". A malformed escape gives null, which becomes an
    // empty command name and is left for the handler to judge.
    gchar* command = g_uri_unescape_string(encoded.c_str(), nullptr);
    request.command = command ? command : "";
    g_free(command);
    const std::string body = request_body(message);
    request.payload = invoke::RawBytes(body.begin(), body.end());
    call(message, std::move(request), true);
}

void BridgeServer::serve_events(SoupServerMessage* message, GHashTable* query) {
    std::uint64_t after = 0;
    if (const char* given =
            query ? static_cast<const char*>(g_hash_table_lookup(query, "after")) : nullptr) {
        const std::string_view text(given);
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), after);
        // The whole text must be a number: "12x" stops at the x and is refused, as are "-1", an
        // empty value and one too large for 64 bits. Without the parameter the client gets lines
        // from the oldest one kept.
        if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size())
            return set_reply(message, 400, "text/plain", "after must be a sequence number");
    }
    if (after < log_.last())
        return set_reply(message, 200, "application/json", events_after(log_, after));
    answer_polls();  // drops the polls that timed out or lost their client
    auto poll = std::make_shared<Poll>(message, after);
    polls_.push_back(poll);
    std::weak_ptr<Poll> held = poll;
    // The timer holds only a weak pointer, so a poll dropped from the list is destroyed at once
    // rather than when its wait ends.
    poll->timeout = g_timeout_add_full(
        G_PRIORITY_DEFAULT, poll_wait_ms,
        [](gpointer data) -> gboolean {
            auto* weak = static_cast<std::weak_ptr<Poll>*>(data);
            if (auto poll = weak->lock()) {
                // GLib removes this source when the callback returns, so the id is cleared to keep
                // the destructor from removing it a second time. The answered poll stays in the
                // list until the next answer_polls.
                poll->timeout = 0;
                poll->pending.answer(200, "application/json", R"({"events":[]})");
            }
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Poll>(held),
        [](gpointer data) { delete static_cast<std::weak_ptr<Poll>*>(data); });
}

void BridgeServer::serve_control(SoupServerMessage* message, std::string_view path) {
    // With exceptions turned off, bad JSON gives a discarded value, which the object check below
    // refuses along with arrays and plain values.
    const nlohmann::json body = nlohmann::json::parse(request_body(message), nullptr, false);
    if (!body.is_object()) return set_reply(message, 400, "text/plain", "the body must be JSON");
    if (path == "/control/emit") {
        const auto event = body.find("event");
        if (event == body.end() || !event->is_string())
            return set_reply(message, 400, "text/plain", "event must be a text");
        // A missing payload is sent to the page as null.
        app_.emit(event->get<std::string>(), body.value("payload", nlohmann::json(nullptr)));
        return set_json(message, 200, nullptr);
    }
    if (path == "/control/menu") {
        const auto id = body.find("id");
        if (id == body.end() || !id->is_string())
            return set_reply(message, 400, "text/plain", "id must be a text");
        // Having no menu installed and having no such item both end as 404, told apart by the
        // error text.
        if (auto chosen = app_.choose_menu_item(id->get<std::string>()); !chosen)
            return set_reply(message, 404, "text/plain", chosen.error());
        return set_json(message, 200, nullptr);
    }
    set_reply(message, 404, "text/plain", "Not Found");
}

}  // namespace mirtolex_console::bridge_host
