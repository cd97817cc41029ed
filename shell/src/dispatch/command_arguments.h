#pragma once

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dispatch/command_result.h"

namespace mirtolex_console::dispatch {

// Takes named arguments out of one call, with the texts the page sees when that fails.
class CommandArguments {
  public:
    explicit CommandArguments(const InvokeRequest& request) : request_(request) {}

    const std::string& command() const { return request_.command; }

    // A key the command cannot do without: absent, ill-typed or a bytes payload fail.
    template <typename T>
    std::expected<T, std::string> required(std::string_view key) const {
        auto value = find(key);
        if (!value) return std::unexpected(value.error());
        if (*value == nullptr) {
            return std::unexpected(
                invalid(key, "command " + command() + " missing required key " + std::string(key)));
        }
        return decode<T>(key, **value);
    }

    // A key that may be absent or null, both meaning none.
    template <typename T>
    std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
        auto value = find(key);
        if (!value) return std::unexpected(value.error());
        if (*value == nullptr || (*value)->is_null()) return std::optional<T>{};
        auto decoded = decode<T>(key, **value);
        if (!decoded) return std::unexpected(decoded.error());
        return std::optional<T>{std::move(*decoded)};
    }

    // The raw-body form: the bytes of the call (nothing for a JSON payload) and its headers.
    std::optional<std::span<const std::uint8_t>> body() const;
    const std::map<std::string, std::string>& headers() const { return request_.headers; }

  private:
    // The value under `key`, nullptr when absent; fails on a bytes payload.
    std::expected<const nlohmann::json*, std::string> find(std::string_view key) const;
    std::string invalid(std::string_view key, std::string_view message) const;
    static std::string reader_message(const nlohmann::json::exception& error);

    template <typename T>
    std::expected<T, std::string> decode(std::string_view key, const nlohmann::json& value) const {
        try {
            return value.get<T>();
        } catch (const nlohmann::json::exception& error) {
            return std::unexpected(invalid(key, reader_message(error)));
        }
    }

    const InvokeRequest& request_;
};

}  // namespace mirtolex_console::dispatch
