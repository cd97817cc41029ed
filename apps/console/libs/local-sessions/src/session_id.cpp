/*
 * Accepts exactly five groups of hexadecimal digits, 8, 4, 4, 4 and 12 long, joined by dashes, in
 * upper or lower case and with nothing around them.
 */
#include "local_sessions/session_id.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace mirtolex_console::local_sessions {

bool is_session_id(std::string_view text) {
    constexpr std::array<std::size_t, 5> group_lengths{8, 4, 4, 4, 12};
    const auto is_hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t group = 0; group < group_lengths.size(); ++group) {
        const std::size_t dash = text.find('-');
        const std::string_view piece = text.substr(0, dash);
        if (piece.size() != group_lengths[group] || !std::ranges::all_of(piece, is_hex))
            return false;
        const bool last = group + 1 == group_lengths.size();
        // Each group but the last needs a dash after it and the last must have none, so a trailing
        // dash fails here.
        if (last != (dash == std::string_view::npos)) return false;
        if (!last) text.remove_prefix(dash + 1);
    }
    return true;
}

}  // namespace mirtolex_console::local_sessions
