#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirtolex_console::logger {

// A record (one line, ending in a line break) that fits in `max_bytes`: a longer one is cut at
// a UTF-8 character boundary and ends in "… [<n> more bytes]" and its line break instead.
std::string fit_record(std::string_view record, std::size_t max_bytes);

}  // namespace mirtolex_console::logger
