/*
 * Appends text, JSON literals and numbers to a fixed block of memory. Everything passes through
 * character(), the one place that writes to storage and advances the length, so the bounds check
 * there covers the other methods. They return the buffer itself, which lets calls be chained.
 */
#include "diagnostics/text_buffer.h"

#include "diagnostics/utf8.h"

namespace mirtolex_console::diagnostics {

TextBuffer& TextBuffer::character(char c) {
    // The length grows even when the byte is dropped: 20 characters sent to 8 bytes leave 8 stored
    // and a length of 20, which is how overflowed() can tell.
    if (length_ < capacity_) storage_[length_] = c;
    ++length_;
    return *this;
}

TextBuffer& TextBuffer::text(std::string_view part) {
    for (char c : part) character(c);
    return *this;
}

TextBuffer& TextBuffer::json_string(std::string_view part) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    character('"');
    std::size_t malformed = 0;
    for (std::size_t at = 0; at < part.size();) {
        const std::size_t length = utf8_sequence_length(part.substr(at), &malformed);
        if (length == 0) {
            // Written as a six-character ASCII escape, not as the three bytes of U+FFFD. Skipping
            // the malformed length, which is at least 1, keeps the loop moving.
            text("\\ufffd");
            at += malformed;
            continue;
        }
        if (length > 1) {
            text(part.substr(at, length));
            at += length;
            continue;
        }
        // Only ASCII gets this far, since longer sequences were copied whole above.
        const auto c = static_cast<unsigned char>(part[at++]);
        switch (c) {
            case '"':
                text("\\\"");
                break;
            case '\\':
                text("\\\\");
                break;
            case '\b':
                text("\\b");
                break;
            case '\f':
                text("\\f");
                break;
            case '\n':
                text("\\n");
                break;
            case '\r':
                text("\\r");
                break;
            case '\t':
                text("\\t");
                break;
            default:
                if (c < 0x20) {
                    text("\\u00").character(hex_digits[c >> 4]).character(hex_digits[c & 0xF]);
                } else {
                    character(static_cast<char>(c));
                }
        }
    }
    return character('"');
}

TextBuffer& TextBuffer::decimal(std::uint64_t value, int min_digits) {
    // Enough for the largest 64-bit value, which has 20 digits. They come out lowest first and are
    // appended in reverse.
    char digits[20];
    int count = 0;
    // The body runs once even for 0, which therefore gives one digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = count; pad < min_digits; ++pad) character('0');
    while (count > 0) character(digits[--count]);
    return *this;
}

TextBuffer& TextBuffer::hexadecimal(std::uint64_t value, int digits) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    text("0x");
    // Starts at the highest digit asked for: 16 digits begin at shift 60. With fewer digits the
    // upper part of the value is left out, and more than 16 would shift by 64 bits or more.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        character(hex_digits[(value >> shift) & 0xF]);
    }
    return *this;
}

}  // namespace mirtolex_console::diagnostics
