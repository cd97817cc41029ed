#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "dispatch/invoke_request.h"

namespace mirtolex_console::dispatch {

// What a command answers: a JSON value or raw bytes; a failure is one user-facing sentence.
using CommandValue = std::variant<nlohmann::json, RawBytes>;
using CommandResult = std::expected<CommandValue, std::string>;

// Turns a command body's result into the bridge's reply form.
template <typename R>
CommandResult to_command_result(std::expected<R, std::string>&& result) {
    if (!result) return std::unexpected(std::move(result.error()));
    if constexpr (std::is_same_v<R, RawBytes>) {
        return CommandValue{std::move(*result)};
    } else if constexpr (std::is_same_v<R, std::nullptr_t>) {
        return CommandValue{nlohmann::json(nullptr)};
    } else if constexpr (std::is_same_v<R, std::optional<std::string>>) {
        if (!*result) return CommandValue{nlohmann::json(nullptr)};
        return CommandValue{nlohmann::json(std::move(**result))};
    } else {
        return CommandValue{nlohmann::json(std::move(*result))};
    }
}

}  // namespace mirtolex_console::dispatch
