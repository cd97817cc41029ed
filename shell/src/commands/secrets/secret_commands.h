#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace mirtolex_console::commands {

// The page's secret commands. Each may block on the keychain (an unlock prompt waits for the
// user), so the dispatcher runs them serially: one at a time, in the order called, off the
// window's thread, answering each call on the main thread when its body returns.
std::expected<std::optional<std::string>, std::string> secret_get(const std::string& key);
std::expected<std::nullptr_t, std::string> secret_set(const std::string& key,
                                                      const std::string& value);
std::expected<std::nullptr_t, std::string> secret_delete(const std::string& key);

}  // namespace mirtolex_console::commands
