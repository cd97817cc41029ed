#pragma once

namespace mirtolex_console::testing {

// The user message between the test shell and its page-heap extension in the web process.
inline constexpr const char* collect_garbage_message = "mzx-test:collect-garbage";

}  // namespace mirtolex_console::testing
