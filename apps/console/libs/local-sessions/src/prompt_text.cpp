/*
 * Gets plain text out of a message's JSON, whose content is either one string or an array of
 * parts; text parts are joined with newlines. Leading tag blocks are then cut off. Nothing comes
 * back when the JSON does not parse, the content has another shape, a tool result is met or no
 * text is left.
 */
#include <simdjson.h>

#include <algorithm>
#include <string>

#include "local_sessions/record.h"
#include "local_sessions/text.h"

namespace mirtolex_console::local_sessions {
namespace {

namespace dom = simdjson::dom;

bool is_tag_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Length of the tag name after a leading "<": up to white space, ">" or the end.
std::string_view tag_name(std::string_view text) {
    std::string_view rest = text.substr(1);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '>') {
        // If trimming shortens the rest, a white-space character starts at this position and the
        // name ends before it.
        if (text::trim_start(rest.substr(end)).size() != rest.size() - end) break;
        ++end;
    }
    return rest.substr(0, end);
}

// Drops leading "<name>…</name>" blocks; nothing when no text is left.
std::optional<std::string> strip_leading_tags(std::string_view text) {
    text = text::trim_start(text);
    while (!text.empty() && text.front() == '<') {
        const std::string_view name = tag_name(text);
        if (name.empty() || !std::ranges::all_of(name, is_tag_name_character)) break;
        const std::string closing = "</" + std::string{name} + ">";
        // The first closing tag ends the block, even when the same tag is nested:
        // "<a><a>x</a>y</a>z" leaves "y</a>z".
        const std::size_t found = text.find(closing);
        if (found == std::string_view::npos) break;
        text = text::trim_start(text.substr(found + closing.size()));
    }
    if (text.empty()) return std::nullopt;
    return std::string{text};
}

}  // namespace

std::optional<std::string> prompt_text(std::string_view message_json) {
    // The elements and strings read below point into this parser's memory until its next parse, so
    // the text is copied into joined.
    thread_local dom::parser parser;
    dom::element message;
    if (parser.parse(message_json.data(), message_json.size()).get(message)) return std::nullopt;
    dom::element content;
    if (!message.is_object() || message["content"].get(content)) return std::nullopt;

    std::string joined;
    if (std::string_view string; content.get_string().get(string) == simdjson::SUCCESS) {
        joined = string;
    } else if (dom::array elements; content.get_array().get(elements) == simdjson::SUCCESS) {
        bool first = true;
        for (dom::element element : elements) {
            std::string_view type;
            if (!element.is_object() || element["type"].get_string().get(type)) continue;
            // One tool result drops the whole message, including text parts already joined.
            if (type == "tool_result") return std::nullopt;
            std::string_view piece;
            if (type != "text" || element["text"].get_string().get(piece)) continue;
            if (!first) joined.push_back('\n');
            joined.append(piece);
            first = false;
        }
    } else {
        return std::nullopt;
    }
    return strip_leading_tags(joined);
}

}  // namespace mirtolex_console::local_sessions
