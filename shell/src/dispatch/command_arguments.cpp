/*
 * Looks up named arguments in a call's payload and words the errors for those that cannot be read.
 * The typed readers in the header go through find first, then decode what it points to.
 */
#include "dispatch/command_arguments.h"

namespace mirtolex_console::dispatch {

std::optional<std::span<const std::uint8_t>> CommandArguments::body() const {
    if (const auto* bytes = std::get_if<RawBytes>(&request_.payload)) {
        return std::span<const std::uint8_t>(*bytes);
    }
    return std::nullopt;
}

std::expected<const nlohmann::json*, std::string> CommandArguments::find(
    std::string_view key) const {
    const auto* json = std::get_if<nlohmann::json>(&request_.payload);
    if (json == nullptr) {
        return std::unexpected(invalid(key, "command " + command() + " expected a value for key " +
                                                std::string(key) +
                                                " but the IPC call used a bytes payload"));
    }
    // Checked before the lookup, so a marked key fails for required and optional readers alike,
    // even where the stored value would decode.
    if (request_.invalid_text_arguments.contains(std::string(key))) {
        return std::unexpected(
            invalid(key, "invalid text: it holds a lone UTF-16 surrogate, which is no character"));
    }
    if (!json->is_object()) return nullptr;
    auto found = json->find(key);
    if (found == json->end()) return nullptr;
    // A JSON null under the key is a real value here, not nullptr: required then reports a type
    // error, while optional takes it as none.
    return &*found;
}

std::string CommandArguments::invalid(std::string_view key, std::string_view message) const {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command()).append("`: ").append(message);
    return text;
}

// The JSON reader's own sentence without its "[json.exception.type_error.302] " tag. Its
// messages name types and keys, never the values, so nothing the page sent is echoed.
std::string CommandArguments::reader_message(const nlohmann::json::exception& error) {
    std::string_view text = error.what();
    if (text.starts_with('[')) {
        auto end = text.find("] ");
        // Skips the bracket and the space after it; a message without the tag is kept whole.
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

}  // namespace mirtolex_console::dispatch
