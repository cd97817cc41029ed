#pragma once

#include <string_view>

namespace mirtolex_console::commands::attachments {

// Visible ASCII, spaces and tabs: what a header value must hold to be read as text.
bool is_visible_header_text(std::string_view text);

// Equal under ASCII case folding, as header names compare.
bool same_header_name(std::string_view a, std::string_view b);

}  // namespace mirtolex_console::commands::attachments
