/*
 * Helpers for UTF-8 text, built on decode, which reads one character and tells its code point and
 * byte length. A byte that starts no valid character counts as a single character that is not
 * white space, so the loops keep moving forward and pass it through; is_valid_utf8 is the one that
 * refuses it.
 */
#include "local_sessions/text.h"

#include <algorithm>
#include <array>

namespace mirtolex_console::local_sessions::text {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Both ends are inclusive. Zero-width space, 0x200B, is outside the ranges and so counts as
// visible.
constexpr std::array<Range, 10> white_space_ranges{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Lies above 0x10FFFF and outside the white-space ranges, so it cannot be mistaken for a real
// character or trimmed.
constexpr char32_t invalid = 0xFFFFFFFF;

// Decodes the character at the start of `text` (which must not be empty).
Decoded decode(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code_point = 0;
    if (lead < 0x80) return {lead, 1};
    // Leads 0xC0 and 0xC1 could only begin overlong forms and those from 0xF5 would pass 0x10FFFF,
    // so both fall through to invalid, as do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
    } else {
        return {invalid, 1};
    }
    if (text.size() < length) return {invalid, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {invalid, 1};
        // Each continuation byte adds six bits: E2 80 A6 goes from 0x2 to 0x80 to 0x2026.
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    // Refuses characters written with more bytes than needed, such as E0 80 AF for 0x2F.
    const bool overlong =
        (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (overlong || surrogate || code_point > 0x10FFFF) return {invalid, 1};
    return {code_point, length};
}

// Length of the white-space character ending at `end`, or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= std::min<std::size_t>(4, end); ++length) {
        const Decoded d = decode(text.substr(end - length, length));
        // The lengths must match: for a space followed by a stray 0x80, the two-byte try decodes
        // just the space, which is not the character at the end.
        if (d.code_point != invalid && d.length == length)
            return is_white_space(d.code_point) ? length : 0;
    }
    return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const Decoded d = decode(text);
        if (d.code_point == invalid) return false;
        text.remove_prefix(d.length);
    }
    return true;
}

bool is_white_space(char32_t code_point) {
    return std::ranges::any_of(white_space_ranges, [&](const Range& r) {
        return code_point >= r.first && code_point <= r.last;
    });
}

std::string_view trim_start(std::string_view text) {
    while (!text.empty()) {
        const Decoded d = decode(text);
        if (!is_white_space(d.code_point)) break;
        text.remove_prefix(d.length);
    }
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (const std::size_t length = white_space_before(text, text.size())) {
        text.remove_suffix(length);
    }
    return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool has_visible_character(std::string_view text) { return !trim_start(text).empty(); }

std::string collapse_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    while (!text.empty()) {
        const Decoded d = decode(text);
        if (is_white_space(d.code_point)) {
            // A run of white space is only noted here and written before the next visible
            // character, so none appears at the start or end.
            pending_space = !out.empty();
        } else {
            if (pending_space) out.push_back(' ');
            pending_space = false;
            out.append(text.substr(0, d.length));
        }
        text.remove_prefix(d.length);
    }
    return out;
}

std::string shorten(std::string_view text, std::size_t max_characters) {
    std::size_t characters = 0;
    std::size_t cut = 0;  // byte offset after `max_characters - 1` characters
    for (std::size_t at = 0; at < text.size(); ++characters) {
        // Leaves room for the ellipsis: with a limit of 3, "abc" is returned whole and "abcde"
        // becomes "ab" plus the ellipsis. A limit of 0 still gives the ellipsis for text that is
        // not empty.
        if (characters + 1 == max_characters) cut = at;
        if (characters == max_characters) {
            std::string out{trim_end(text.substr(0, cut))};
            out.append("\u2026");
            return out;
        }
        at += decode(text.substr(at)).length;
    }
    return std::string{text};
}

}  // namespace mirtolex_console::local_sessions::text
