#include "dispatch/command_table.h"

namespace mirtolex_console::dispatch {

// Echo commands in each run mode: JSON in and out, a byte body answered with its bytes, and
// a byte body answered with the JSON of its "x-mzx-echo" header.
CommandTable app_command_table() {
    auto echo_json = [](const CommandArguments& args, ManagedState&) -> CommandResult {
        auto value = args.optional<nlohmann::json>("value");
        if (!value) return std::unexpected(value.error());
        return CommandValue{ReplyJson(value->value_or(nullptr))};
    };
    auto echo_bytes = [](const CommandArguments& args, ManagedState&) -> CommandResult {
        auto body = args.body().value_or(std::span<const std::uint8_t>{});
        return CommandValue{RawBytes(body.begin(), body.end())};
    };
    // A byte-body call answered with JSON: the value travels as text in a header.
    auto echo_header = [](const CommandArguments& args, ManagedState&) -> CommandResult {
        auto header = args.headers().find("x-mzx-echo");
        if (header == args.headers().end()) return std::unexpected("The echo header is missing.");
        auto value = nlohmann::json::parse(header->second, nullptr, false);
        if (value.is_discarded()) return std::unexpected("The echo header is not JSON.");
        return CommandValue{ReplyJson(value)};
    };
    return CommandTable({
        {"echo_sync", RunMode::Sync, echo_json},
        {"echo_task", RunMode::Task, echo_json},
        {"echo_bytes", RunMode::TaskAndPool, echo_bytes},
        {"echo_header", RunMode::Task, echo_header},
    });
}

}  // namespace mirtolex_console::dispatch
