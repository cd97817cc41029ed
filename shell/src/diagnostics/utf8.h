#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirtolex_console::diagnostics {

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when it is
// malformed; `malformed_length` then receives the length of its maximal subpart (at least 1),
// which one U+FFFD replaces. Allocates nothing: safe inside a signal handler.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t* malformed_length);

bool is_valid_utf8(std::string_view bytes);

// `bytes` with each malformed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The longest prefix of at most `max_bytes` bytes that does not end inside a character.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes);

}  // namespace mirtolex_console::diagnostics
