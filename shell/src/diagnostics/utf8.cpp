/*
 * Decodes UTF-8 strictly, one sequence at a time. utf8_sequence_length holds the rules, and both
 * the validity check and the lossy copy walk the text with it, stepping by the length it returns
 * or, in the copy, by the malformed length. cut_at_char_boundary doesn't validate; it only looks
 * for continuation bytes.
 */
#include "diagnostics/utf8.h"

#include <cstdint>
#include <cstring>

namespace mirtolex_console::diagnostics {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t* malformed_length) {
    // The input must not be empty, as its first byte is read without a check.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The allowed range of the second byte excludes overlong forms, surrogates and values
    // past U+10FFFF.
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would be an overlong form, and ED A0 80 a surrogate; both now fail at the
        // second byte.
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        *malformed_length = 1;
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Cut off by the end of the input: F0 9F 98 has three good bytes, so the malformed part is
        // 3 long and gets one replacement.
        if (i >= bytes.size()) {
            *malformed_length = i;
            return 0;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool fits =
            i == 1 ? byte >= second_low && byte <= second_high : is_continuation(byte);
        // The byte that doesn't fit isn't counted, so the caller looks at it afresh. For ED A0 80
        // this gives 1, and then A0 and 80 fail on their own, which makes three replacements.
        if (!fits) {
            *malformed_length = i;
            return 0;
        }
    }
    return length;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t malformed = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        // Logs are mostly ASCII: skip eight such bytes at a time.
        if (at + 8 <= bytes.size()) {
            std::uint64_t word = 0;
            // Copied with memcpy because the position may not be aligned for a 64-bit read.
            std::memcpy(&word, bytes.data() + at, sizeof word);
            // ASCII bytes have the top bit clear, so one test covers all eight whatever the byte
            // order.
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const std::size_t length = utf8_sequence_length(bytes.substr(at), &malformed);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    // Only a starting size: a single bad byte turns into three, so the result can be longer than
    // the input.
    text.reserve(bytes.size());
    std::size_t malformed = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes.substr(at), &malformed);
        if (length == 0) {
            text += replacement;
            at += malformed;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // The text is longer than the limit here, so text[end] exists. If that first dropped byte is a
    // continuation byte, its character began earlier, and the cut moves back to the lead byte,
    // which is dropped too.
    std::size_t end = max_bytes;
    while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

}  // namespace mirtolex_console::diagnostics
