/*
 * Answers `test_network_override` with nothing, so callers receive no override.
 */
#include "platform/shell.h"

namespace mirtolex_console::platform {

std::optional<NetworkOverride> test_network_override() { return std::nullopt; }

}  // namespace mirtolex_console::platform
