/*
 * Turns the host text of a URL into its normal form and says which kind of host it is. Bracketed
 * text is read as IPv6, and the host of a non-special URL is only checked and escaped. Anything
 * else is percent-decoded, converted to ASCII with the help of libidn2, checked for forbidden
 * bytes and, if its last label is a number, read as IPv4. Bad input gives nullopt at the step that
 * finds it, and parse passes that on. No state is kept between calls.
 */
#include "url_host.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "percent_encoding.h"

namespace mirtolex_console::auth::url_host {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Gives at least one part, so back() is valid even for empty text; a trailing separator adds an
// empty last part. The parts are views into text and last no longer than it does.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// "%" is not listed, so an opaque host may carry escapes. The domain check adds it, because a
// domain has already been decoded by then.
bool is_forbidden_host_byte(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_byte(unsigned char c) {
    return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Values past 2^32 are clamped: they are refused anyway, and clamping keeps them from wrapping.
constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 40;

// Reads one part as hexadecimal after "0x", as octal after any other leading "0", and else as
// decimal: "0x10", "020" and "16" are all 16. A lone "0x" counts as 0, and "08" is refused.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = percent_encoding::hex_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        value =
            std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                     kTooLarge);
    }
    return value;
}

bool ends_in_a_number(std::string_view text) {
    auto parts = split(text, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const auto last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view text) {
    auto parts = split(text, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    const auto limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) out += '.';
    }
    return out;
}

// Fills address from the left and puts the "::" gap in place afterwards. piece is the index of the
// next piece to write. The "::" takes up one piece itself, and compress holds the index just after
// it.
std::optional<std::string> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) -> int {
        return k < input.size() ? static_cast<unsigned char>(input[k]) : -1;
    };
    if (at(i) == ':') {
        if (at(i + 1) != ':') return std::nullopt;
        i += 2;
        compress = ++piece;
    }
    while (at(i) != -1) {
        if (piece == 8) return std::nullopt;
        if (at(i) == ':') {
            // The piece before has consumed one ":" already, so a colon here is the second of a
            // "::", which may occur only once.
            if (compress) return std::nullopt;
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && at(i) != -1 &&
               percent_encoding::hex_value(static_cast<char>(at(i))) >= 0) {
            value = value * 16 +
                    static_cast<unsigned>(percent_encoding::hex_value(static_cast<char>(at(i))));
            ++i;
            ++length;
        }
        if (at(i) == '.') {
            if (length == 0) return std::nullopt;
            i -= static_cast<std::size_t>(length);
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(i) != -1) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(i) == '.' && numbers_seen < 4)
                        ++i;
                    else
                        return std::nullopt;
                }
                if (at(i) == -1 || !is_ascii_digit(static_cast<char>(at(i)))) return std::nullopt;
                while (at(i) != -1 && is_ascii_digit(static_cast<char>(at(i)))) {
                    const unsigned number = static_cast<unsigned>(at(i) - '0');
                    // A digit after a leading zero is refused, so "0" is accepted but "01" is not.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255) return std::nullopt;
                    ++i;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(i) == ':') {
            ++i;
            // A single ":" at the end has no piece after it and is refused.
            if (at(i) == -1) return std::nullopt;
        } else if (at(i) != -1) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces read after the gap to the right end, leaving zeros between. For "::1",
        // compress is 1 and piece is 2, so a single swap exchanges address[1] with address[7].
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }

    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> run_start;
    // Starting at 1 rules out a lone zero, and the strict comparison below keeps the earlier of
    // two equal runs.
    std::size_t run_length = 1;
    for (std::size_t k = 0; k < 8;) {
        std::size_t end = k;
        while (end < 8 && address[end] == 0) ++end;
        if (end - k > run_length) {
            run_start = k;
            run_length = end - k;
        }
        k = end == k ? k + 1 : end;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t k = 0; k < 8; ++k) {
        if (ignore_zero && address[k] == 0) continue;
        ignore_zero = false;
        if (run_start == k) {
            // A piece before the run has already written its own ":", so one more completes the
            // "::".
            out += k == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string hex;
        // Takes digits from the lowest up and stops before leading zeros. The test comes after the
        // insertion, so a piece of 0 still gives "0".
        for (unsigned v = address[k];; v >>= 4) {
            hex.insert(hex.begin(), kHex[v & 0xF]);
            if (v < 16) break;
        }
        out += hex;
        if (k != 7) out += ':';
    }
    return out + "]";
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool starts_with_xn(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

// The four code points that IDNA maps to a label separator.
std::vector<std::string_view> split_labels(std::string_view domain) {
    static constexpr std::array<std::string_view, 3> kWideDots = {"\u3002", "\uFF0E", "\uFF61"};
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    for (std::size_t i = 0; i < domain.size();) {
        std::size_t width = domain[i] == '.' ? 1 : 0;
        for (auto dot : kWideDots)
            if (width == 0 && domain.substr(i).starts_with(dot)) width = dot.size();
        if (width == 0) {
            ++i;
            continue;
        }
        labels.push_back(domain.substr(start, i - start));
        // Steps over the whole separator; the wide dots take three bytes each in UTF-8, and the
        // next label must not start with the rest of one.
        i += width;
        start = i;
    }
    labels.push_back(domain.substr(start));
    return labels;
}

std::optional<std::string> label_to_ascii(std::string_view label) {
    // Plain ASCII labels bypass libidn2, so an empty label or one with "_" is kept. A label that
    // starts with "xn--" is ASCII too but still goes through the library.
    if (is_ascii(label) && !starts_with_xn(label)) {
        std::string out(label);
        for (char& c : out) c = ascii_lower(c);
        return out;
    }
    std::string input(label);
    for (std::size_t i = 0; i < input.size() && static_cast<unsigned char>(input[i]) < 0x80; ++i)
        input[i] = ascii_lower(input[i]);
    char* raw = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&raw), IDN2_NONTRANSITIONAL);
    // libidn2 allocates the result and leaves freeing it to the caller. Taking ownership before rc
    // is tested covers both outcomes.
    const std::unique_ptr<char, decltype(&std::free)> owned(raw, &std::free);
    if (rc != IDN2_OK) return std::nullopt;
    return std::string(raw);
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t width = lead < 0x80           ? 1
                            : (lead >> 5) == 0x6  ? 2
                            : (lead >> 4) == 0xE  ? 3
                            : (lead >> 3) == 0x1E ? 4
                                                  : 0;
        if (width == 0 || i + width > text.size()) return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F and 0x07 for widths 2, 3
        // and 4.
        std::uint32_t cp = width == 1 ? lead : lead & (0x7F >> width);
        for (std::size_t k = 1; k < width; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, values past U+10FFFF and surrogates. The bytes C0 AF decode to
        // 0x2F, which is below the two-byte minimum of 0x80.
        if (cp < kMinimum[width] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += width;
    }
    return true;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string out;
    if (is_ascii(domain)) {
        bool has_xn = false;
        for (auto label : split(domain, '.')) has_xn = has_xn || starts_with_xn(label);
        if (!has_xn) {
            out.assign(domain);
            for (char& c : out) c = ascii_lower(c);
            return out.empty() ? std::nullopt : std::optional(out);
        }
    }
    // Invalid UTF-8 would decode to U+FFFD, which IDNA refuses.
    if (!is_valid_utf8(domain)) return std::nullopt;
    bool first = true;
    for (auto label : split_labels(domain)) {
        auto ascii = label_to_ascii(label);
        if (!ascii) return std::nullopt;
        // The flag is needed because out is also empty after an empty first label, whose dot would
        // otherwise be lost.
        if (!first) out += '.';
        out += *ascii;
        first = false;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::optional<ParsedHost> parse(std::string_view input, bool opaque) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return ParsedHost{*address, HostKind::Ipv6};
    }
    if (opaque) {
        for (char c : input)
            if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
        std::string out;
        percent_encoding::append_encoded(out, input, percent_encoding::Set::C0Control);
        return ParsedHost{out, out.empty() ? HostKind::Empty : HostKind::Opaque};
    }
    // Decoding comes before the byte check, so "%2F" is refused just as "/" is. The number test
    // has to follow the conversion, which can turn full-width digits into ordinary ones.
    const auto ascii = domain_to_ascii(percent_encoding::decode(input));
    if (!ascii) return std::nullopt;
    for (char c : *ascii)
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
    if (ends_in_a_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address) return std::nullopt;
        return ParsedHost{*address, HostKind::Ipv4};
    }
    return ParsedHost{*ascii, HostKind::Domain};
}

}  // namespace mirtolex_console::auth::url_host
