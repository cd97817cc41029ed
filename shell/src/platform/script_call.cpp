/*
 * Turns the JSON text of one page call into an `InvokeRequest`, or nothing when the text is
 * malformed or carries the wrong key. JavaScript strings may hold half of a surrogate pair, which
 * `JSON.stringify` writes as an escape that the parser refuses. `read_script_call` then has
 * `repair_lone_surrogates` rewrite the text, parses again, and uses the recorded key paths to mark
 * the arguments and drop the headers that were altered.
 */
#include "platform/script_call.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mirtolex_console::platform {

namespace {

constexpr std::string_view kReplacement = "\\ufffd";

std::optional<std::uint32_t> escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    std::uint32_t unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        unit <<= 4;
        if (c >= '0' && c <= '9') {
            unit |= static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            unit |= static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            unit |= static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return unit;
}

bool is_high(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with every lone surrogate escape replaced by U+FFFD's, and for each, the object keys
// that lead to the string holding it (the string itself when it is a key).
struct Repaired {
    std::string text;
    std::vector<std::vector<std::string>> lone_at;
};

// The key a repaired JSON string spells; its raw text when it cannot be read.
std::string key_text(std::string_view quoted) {
    const auto parsed = nlohmann::json::parse(quoted, nullptr, false);
    return parsed.is_string() ? parsed.get<std::string>() : std::string(quoted);
}

// Copies the text while tracking just enough structure to know which keys lead to each string. It
// does not validate; broken nesting is left for the second parse to refuse.
Repaired repair_lone_surrogates(std::string_view text) {
    struct Frame {
        bool object;
        bool expects_key;
        std::string key;
    };
    Repaired out;
    std::vector<Frame> frames;
    out.text.reserve(text.size());
    auto path = [&frames] {
        std::vector<std::string> keys;
        for (const Frame& frame : frames)
            if (frame.object) keys.push_back(frame.key);
        return keys;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c != '"') {
            if (c == '{') frames.push_back({true, true, {}});
            if (c == '[') frames.push_back({false, false, {}});
            if ((c == '}' || c == ']') && !frames.empty()) frames.pop_back();
            if (c == ',' && !frames.empty() && frames.back().object)
                frames.back().expects_key = true;
            if (c == ':' && !frames.empty()) frames.back().expects_key = false;
            out.text.push_back(c);
            ++i;
            continue;
        }
        const bool is_key = !frames.empty() && frames.back().object && frames.back().expects_key;
        const std::size_t start = out.text.size();
        bool lone = false;
        out.text.push_back('"');
        ++i;
        while (i < text.size() && text[i] != '"') {
            if (text[i] != '\\' || i + 1 >= text.size()) {
                out.text.push_back(text[i++]);
                continue;
            }
            const auto unit = escaped_unit(text, i);
            if (!unit || (!is_high(*unit) && !is_low(*unit))) {
                out.text.append(text.substr(i, 2));
                i += 2;
                continue;
            }
            const auto next = is_high(*unit) ? escaped_unit(text, i + 6) : std::nullopt;
            if (next && is_low(*next)) {
                out.text.append(text.substr(i, 12));
                i += 12;
                continue;
            }
            out.text.append(kReplacement);
            lone = true;
            i += 6;
        }
        if (i < text.size()) out.text.push_back(text[i++]);
        const std::string_view quoted = std::string_view(out.text).substr(start);
        // The key is stored before the path is taken, so a lone surrogate inside a key is recorded
        // under that key's repaired name.
        if (is_key) frames.back().key = key_text(quoted);
        if (lone) out.lone_at.push_back(path());
    }
    return out;
}

}  // namespace

bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // The loop has no early exit, so its length does not reveal where two keys of equal size first
    // differ.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::optional<invoke::InvokeRequest> read_script_call(std::string_view text,
                                                      std::string_view launch_key) {
    nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::vector<std::string>> lone_at;
    if (call.is_discarded()) {
        // Only a text that a lone surrogate spoiled gets a second reading.
        Repaired repaired = repair_lone_surrogates(text);
        // Nothing was repaired, so the text is malformed for another reason and a second parse
        // would fail too.
        if (repaired.lone_at.empty()) return std::nullopt;
        call = nlohmann::json::parse(repaired.text, nullptr, false);
        lone_at = std::move(repaired.lone_at);
    }
    // This also catches a second parse that failed, since a discarded value is not an object.
    if (!call.is_object()) return std::nullopt;
    const auto key = call.find("key");
    if (key == call.end() || !key->is_string() ||
        !same_secret(key->get_ref<const std::string&>(), launch_key))
        return std::nullopt;
    const auto command = call.find("cmd");
    if (command == call.end() || !command->is_string()) return std::nullopt;

    invoke::InvokeRequest request;
    request.command = command->get<std::string>();
    // A missing `args` becomes an empty object, while an explicit null is passed on as null.
    request.payload = call.contains("args") ? call["args"] : nlohmann::json::object();
    std::set<std::string> lone_headers;
    for (const auto& keys : lone_at) {
        // A path of one key, such as a lone surrogate in `cmd`, names no argument or header to
        // mark.
        if (keys.size() < 2) continue;
        // Only the top-level argument is marked: the path args, a, b inserts a. The payload keeps
        // the replacement character.
        if (keys[0] == "args") request.invalid_text_arguments.insert(keys[1]);
        if (keys[0] == "headers") lone_headers.insert(keys[1]);
    }
    if (const auto headers = call.find("headers"); headers != call.end() && headers->is_object()) {
        for (const auto& [name, value] : headers->items()) {
            // Headers with altered text or a value that is not a string are left out, and the call
            // still goes through.
            if (value.is_string() && !lone_headers.contains(name))
                request.headers[name] = value.get<std::string>();
        }
    }
    return request;
}

}  // namespace mirtolex_console::platform
