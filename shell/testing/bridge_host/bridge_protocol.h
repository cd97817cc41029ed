#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoke/invoke.h"

// What the bridge host's HTTP side speaks, apart from the server itself: the checks on each
// request and the page's call and reply texts, which are the shell's own forms.
namespace mirtolex_console::bridge_host {

// A fresh secret of 32 random bytes, as hexadecimal.
std::string random_secret();

// Whether an Authorization header value carries exactly this bearer token.
bool bearer_matches(std::optional<std::string_view> authorization, std::string_view token);

// The call of one script message, {key, cmd, args, headers}, as the shell's bridge reads it:
// nothing when it is not JSON, lacks the command or carries another key.
std::optional<invoke::InvokeRequest> read_message_call(std::string_view text,
                                                       std::string_view launch_key);

// The script message's reply: {"ok":v}, {"bytes":base64} or {"err":text}.
std::string message_reply(const invoke::CommandResult& result);

// The script lines the shell would have run in its page, numbered from 1, the newest kept.
class ScriptLog {
  public:
    explicit ScriptLog(std::size_t capacity = 4096) : capacity_(capacity) {}

    struct Entry {
        std::uint64_t sequence;
        std::string script;
    };

    std::uint64_t append(std::string script);
    // The kept lines after `sequence`, oldest first.
    std::vector<Entry> after(std::uint64_t sequence) const;
    std::uint64_t last() const { return next_ - 1; }

  private:
    std::size_t capacity_;
    std::uint64_t next_ = 1;
    std::deque<Entry> entries_;
};

}  // namespace mirtolex_console::bridge_host
