/*
 * Strips Unicode blanks from both ends of a text and answers a view into the caller's buffer,
 * without copying.
 */
#include "auth/white_space.h"

#include <array>

namespace mirtolex_console::auth {
namespace {

// Unicode White_Space, as UTF-8.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    // Passes repeat until one removes nothing, since the table is tried in order: for " \tx" the
    // first pass drops the space and the second the tab.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (auto space : kWhiteSpace) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

}  // namespace mirtolex_console::auth
