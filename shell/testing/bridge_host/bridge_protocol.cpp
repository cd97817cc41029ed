/*
 * Holds the text side of the bridge: it makes and checks the bearer token, turns a page message
 * into an invoke request, writes its result back as JSON, and keeps the numbered script lines. The
 * functions share no state; only ScriptLog remembers anything between calls.
 */
#include "bridge_protocol.h"

#include <glib.h>
#include <sys/random.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/script_call.h"

namespace mirtolex_console::bridge_host {

namespace {

constexpr std::string_view bearer_prefix = "Bearer ";

std::string base64(const invoke::RawBytes& bytes) {
    gchar* text = g_base64_encode(bytes.data(), bytes.size());
    std::string out = text;
    g_free(text);
    return out;
}

}  // namespace

std::string random_secret() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so each turn fills from where the last one
    // stopped.
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got <= 0) std::abort();  // no randomness: no secret worth having
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // The high four bits come first, so byte 0xA7 becomes "a7" and 32 bytes make 64 characters.
    for (const unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

bool bearer_matches(std::optional<std::string_view> authorization, std::string_view token) {
    if (!authorization || !authorization->starts_with(bearer_prefix) || token.empty()) return false;
    return platform::same_secret(authorization->substr(bearer_prefix.size()), token);
}

std::optional<invoke::InvokeRequest> read_message_call(std::string_view text,
                                                       std::string_view launch_key) {
    return platform::read_script_call(text, launch_key);
}

std::string message_reply(const invoke::CommandResult& result) {
    invoke::ReplyJson answer;
    if (!result) {
        answer = {{"err", result.error()}};
    } else if (const auto* bytes = std::get_if<invoke::RawBytes>(&*result)) {
        answer = {{"bytes", base64(*bytes)}};
    } else {
        answer = {{"ok", std::get<invoke::ReplyJson>(*result)}};
    }
    // Text that is not valid UTF-8 gets replacement characters here; the default error handler
    // would throw instead.
    return answer.dump(-1, ' ', false, invoke::ReplyJson::error_handler_t::replace);
}

std::uint64_t ScriptLog::append(std::string script) {
    entries_.push_back({next_, std::move(script)});
    if (entries_.size() > capacity_) entries_.pop_front();
    return next_++;
}

std::vector<ScriptLog::Entry> ScriptLog::after(std::uint64_t sequence) const {
    std::vector<Entry> newer;
    for (const Entry& entry : entries_)
        if (entry.sequence > sequence) newer.push_back(entry);
    return newer;
}

}  // namespace mirtolex_console::bridge_host
