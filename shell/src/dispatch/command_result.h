#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "invoke/invoke.h"

namespace mirtolex_console::dispatch {

// The dispatcher speaks the call types it shares with the platform layer.
using invoke::CommandResult;
using invoke::CommandValue;
using invoke::InvokeRequest;
using invoke::ManagedState;
using invoke::RawBytes;
using invoke::ReplyJson;
using invoke::Responder;

// Turns a command body's result into the bridge's reply form.
template <typename R>
CommandResult to_command_result(std::expected<R, std::string>&& result) {
    if (!result) return std::unexpected(std::move(result.error()));
    if constexpr (std::is_same_v<R, RawBytes>) {
        return CommandValue{std::move(*result)};
    } else if constexpr (std::is_same_v<R, std::nullptr_t>) {
        return CommandValue{ReplyJson(nullptr)};
    } else if constexpr (std::is_same_v<R, std::optional<std::string>>) {
        if (!*result) return CommandValue{ReplyJson(nullptr)};
        return CommandValue{ReplyJson(std::move(**result))};
    } else if constexpr (std::is_constructible_v<ReplyJson, R>) {
        return CommandValue{ReplyJson(std::move(*result))};
    } else {
        // A type that only converts to the plain JSON type: its members come out sorted.
        return CommandValue{ReplyJson(nlohmann::json(std::move(*result)))};
    }
}

}  // namespace mirtolex_console::dispatch
