/*
 * ASCII-only checks on header text, written as plain range comparisons so that the locale plays no
 * part in the result.
 */
#include "commands/attachments/header_text.h"

#include <algorithm>

namespace mirtolex_console::commands::attachments {

bool is_visible_header_text(std::string_view text) {
    // Bytes from 0x80 up fail whether char is signed or not; an empty text passes.
    return std::ranges::all_of(text, [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
}

bool same_header_name(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace mirtolex_console::commands::attachments
