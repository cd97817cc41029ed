#include "dispatch/command_table.h"

namespace mirtolex_console::dispatch {

// Echo commands in each run mode: JSON in and out, and a byte body answered with its bytes.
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
    return CommandTable({
        {"echo_sync", RunMode::Sync, echo_json},
        {"echo_task", RunMode::Task, echo_json},
        {"echo_bytes", RunMode::TaskAndPool, echo_bytes},
    });
}

}  // namespace mirtolex_console::dispatch
