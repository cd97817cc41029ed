#pragma once

#include <optional>
#include <string_view>

#include "invoke/invoke.h"

namespace mirtolex_console::platform {

// Equal secrets, compared without an early exit.
bool same_secret(std::string_view a, std::string_view b);

// One call of the bridge script's message channel, the JSON text {key, cmd, args, headers}:
// nothing when it is not such an object or carries another key than this launch's. A string
// the page's JSON.stringify wrote with a lone UTF-16 surrogate (an escape such as "\ud800",
// which is no Unicode text) does not refuse the call: the argument it is in is marked as
// invalid text, to be refused by name when the command takes it, and a header holding one is
// dropped.
std::optional<invoke::InvokeRequest> read_script_call(std::string_view text,
                                                      std::string_view launch_key);

}  // namespace mirtolex_console::platform
