#include "auth/builtin_roots.h"

// MZX_ROOTS_BUNDLE is the bundle's path, set by the build.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    "mzx_builtin_roots_begin:\n"
    ".incbin \"" MZX_ROOTS_BUNDLE
    "\"\n"
    "mzx_builtin_roots_end:\n"
    ".previous\n");

extern "C" const char mzx_builtin_roots_begin[];
extern "C" const char mzx_builtin_roots_end[];

namespace mirtolex_console::auth {

std::string_view builtin_roots() {
    return {mzx_builtin_roots_begin,
            static_cast<std::size_t>(mzx_builtin_roots_end - mzx_builtin_roots_begin)};
}

}  // namespace mirtolex_console::auth
