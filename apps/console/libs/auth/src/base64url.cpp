/*
 * Converts between bytes and URL-safe base64 through a bit accumulator, where count is the number
 * of bits not yet written out. Encoding emits six bits at a time and decoding eight.
 */
#include "auth/base64url.h"

namespace mirtolex_console::auth::base64url {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string encode(std::span<const unsigned char> bytes) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 0x3F];
        }
    }
    // Two or four bits may remain, and they are padded with zeros on the right. The byte 0xFF
    // gives '_' for its top six bits, then 11 becomes 110000 (48), so the result is "_w".
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3F];
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    // A lone last character carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int value = value_of(c);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        // For "_w" the second character brings count to 12: one byte 0xFF goes out and four zero
        // bits stay.
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // Leftover bits must be zero in a canonical encoding.
    if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace mirtolex_console::auth::base64url
