#pragma once

#include <string_view>

namespace mirtolex_console::auth {

// The public root certificates (PEM) compiled into the program from the build machine's
// ca-certificates bundle.
std::string_view builtin_roots();

}  // namespace mirtolex_console::auth
