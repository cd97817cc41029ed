#pragma once

#include <string_view>

namespace mirtolex_console::auth {

// The text without Unicode white space (UTF-8) at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace mirtolex_console::auth
