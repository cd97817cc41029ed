/*
 * Percent-encodes bytes for the parts of a URL and undoes that encoding, one byte at a time and
 * without regard to UTF-8. The caller picks the set that fits the part being written; in_set
 * decides, and both append_encoded overloads add to the end of the caller's string. A "%" is in
 * none of the sets, so sequences that are already encoded pass through unchanged.
 */
#pragma once

#include <string>
#include <string_view>

namespace mirtolex_console::auth::percent_encoding {

// The byte sets of the URL rules: a byte in the set is written as "%XX".
enum class Set { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

inline bool in_set(unsigned char byte, Set set) {
    if (byte < 0x20 || byte > 0x7E) return true;
    if (set == Set::C0Control) return false;
    if (set == Set::Fragment)
        return byte == ' ' || byte == '"' || byte == '<' || byte == '>' || byte == '`';
    // From here the sets nest: Query is the base, SpecialQuery adds the apostrophe, and Path adds
    // four bytes of its own to Query, with Userinfo wider still.
    if (byte == ' ' || byte == '"' || byte == '#' || byte == '<' || byte == '>') return true;
    if (set == Set::Query) return false;
    if (set == Set::SpecialQuery) return byte == '\'';
    if (byte == '?' || byte == '`' || byte == '{' || byte == '}') return true;
    if (set == Set::Path) return false;
    return byte == '/' || byte == ':' || byte == ';' || byte == '=' || byte == '@' ||
           (byte >= '[' && byte <= '^') || byte == '|';
}

inline void append_encoded(std::string& out, unsigned char byte, Set set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (!in_set(byte, set)) {
        out += static_cast<char>(byte);
        return;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

inline void append_encoded(std::string& out, std::string_view bytes, Set set) {
    for (char c : bytes) append_encoded(out, static_cast<unsigned char>(c), set);
}

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" with two hex digits becomes the byte; any other "%" stays as it is.
inline std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The whole triple must lie inside the text: in "a%4" the "%" at index 1 would need index
        // 3, so it is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace mirtolex_console::auth::percent_encoding
