#pragma once

#include <string_view>

namespace mirtolex_console::local_sessions {

// Five groups of 8, 4, 4, 4 and 12 hexadecimal digits joined by "-", in either case.
bool is_session_id(std::string_view text);

}  // namespace mirtolex_console::local_sessions
