#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode-aware helpers over UTF-8 text. Input that is not valid UTF-8 is treated byte by byte:
// an invalid byte is never white space and counts as one character.
namespace mirtolex_console::local_sessions::text {

bool is_valid_utf8(std::string_view text);

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point);

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

// Whether the text holds at least one character that is not white space.
bool has_visible_character(std::string_view text);

// Splits at runs of white space and joins the pieces with single spaces.
std::string collapse_white_space(std::string_view text);

// Keeps at most `max_characters` characters; a longer text keeps `max_characters - 1`, loses its
// trailing white space and ends in "…".
std::string shorten(std::string_view text, std::size_t max_characters);

}  // namespace mirtolex_console::local_sessions::text
