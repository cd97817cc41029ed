/*
 * Implements the plug-in commands the page can call and lists them by name in one table. A handler
 * reads its arguments through `CommandArguments`, stops with an error text at the first bad one,
 * and otherwise acts on the application handle or the logger and returns a JSON reply. The event
 * commands share one name check.
 */
#include "bridge/plugin_commands.h"

#include <atomic>
#include <cstdint>

#include "logger/logger.h"

namespace mirtolex_console::bridge {

namespace {

using dispatch::CommandArguments;
using dispatch::CommandResult;
using dispatch::CommandValue;
using nlohmann::json;

// Leaves `var` as the expected itself, so later code reads it with `*var`. It expands to several
// statements, one of them a return, so it cannot be the unbraced body of an `if` and fits only
// functions that return an expected with a string error.
#define TAKE(var, expr) \
    auto var = (expr);  \
    if (!var) return std::unexpected(std::move(var.error()))

using dispatch::ReplyJson;

// Shared reply of the commands that have nothing to report: JSON null, which is a success and not
// an error.
const CommandResult null_result = CommandValue{ReplyJson(nullptr)};

// The page's console levels, 1..5.
constexpr logger::Level page_levels[] = {logger::Level::Trace, logger::Level::Debug,
                                         logger::Level::Info, logger::Level::Warn,
                                         logger::Level::Error};

// Event names are plain identifiers, so no text the page sends can be more than a name.
bool valid_event_name(std::string_view name) {
    // Without this an empty name would pass, as the loop would find nothing to reject.
    if (name.empty()) return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '/' || c == ':' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

std::expected<std::string, std::string> event_name(const CommandArguments& args) {
    TAKE(event, args.required<std::string>("event"));
    if (!valid_event_name(*event)) {
        return std::unexpected(
            "Event name must include only alphanumeric characters, `-`, `/`, "
            "`:` and `_`.");
    }
    return *event;
}

// Each page message is one record of the page's own target, whatever text it holds.
CommandResult log(const CommandArguments& args, platform::AppHandle&) {
    TAKE(level, args.required<json>("level"));
    TAKE(message, args.required<std::string>("message"));
    // The type is tested first, so 2.5 or "3" is refused before any comparison. The range is
    // checked on the JSON number, before the conversion to int and the array access below.
    const bool known = level->is_number_integer() && *level >= 1 && *level <= 5;
    if (!known) {
        return std::unexpected("invalid args `level` for command `" + args.command() +
                               "`: level must be an integer from 1 to 5");
    }
    // Levels count from 1 and the array from 0: level 1 picks Trace, level 5 picks Error.
    logger::write(page_levels[level->get<int>() - 1], "webview", logger::single_line(*message));
    return null_result;
}

CommandResult os_platform(const CommandArguments&, platform::AppHandle&) {
    return CommandValue{ReplyJson(std::string(platform_name()))};
}

CommandResult deep_link_current(const CommandArguments&, platform::AppHandle& app) {
    auto links = app.current_deep_links();
    // No list at all becomes null, while an empty list becomes an empty array, so the page can
    // tell them apart.
    return CommandValue{links ? ReplyJson(*links) : ReplyJson(nullptr)};
}

CommandResult start_dragging(const CommandArguments&, platform::AppHandle& app) {
    auto* window = app.window("main");
    if (window == nullptr) return std::unexpected("window not found");
    if (auto dragged = window->start_dragging(); !dragged) return std::unexpected(dragged.error());
    return null_result;
}

CommandResult set_badge_count(const CommandArguments& args, platform::AppHandle& app) {
    TAKE(count, args.optional<std::int64_t>("count"));
    // `*count` is still an optional, so the absence of a number is passed on to the application.
    app.set_badge_count(*count);
    return null_result;
}

CommandResult listen(const CommandArguments& args, platform::AppHandle&) {
    // One counter for all calls and events, starting at 1. The arguments are checked before it
    // advances, so a refused call uses up no id.
    static std::atomic<std::uint64_t> next_id = 1;
    TAKE(event, event_name(args));
    TAKE(handler, args.required<std::uint64_t>("handler"));
    (void)handler;  // the page keeps the callback; the shell only hands out the id
    return CommandValue{ReplyJson(next_id++)};
}

// Checks its arguments and answers null; there is nothing to remove here, as `listen` stores
// nothing.
CommandResult unlisten(const CommandArguments& args, platform::AppHandle&) {
    TAKE(event, event_name(args));
    TAKE(id, args.required<std::uint64_t>("eventId"));
    return null_result;
}

CommandResult emit(const CommandArguments& args, platform::AppHandle& app) {
    TAKE(event, event_name(args));
    TAKE(payload, args.optional<json>("payload"));
    // An event sent without a payload goes out with JSON null.
    app.emit(*event, payload->value_or(json(nullptr)));
    return null_result;
}

}  // namespace

std::string_view platform_name() {
#if defined(__APPLE__)
    return "macos";
#elif defined(__linux__)
    return "linux";
#else
    return "unknown";
#endif
}

// Built on the first call and kept for the life of the program, so references into it stay valid.
// The router compares these names exactly, and the permission set must contain the same spelling
// for a command to be reached.
const std::vector<PluginCommand>& plugin_commands() {
    static const std::vector<PluginCommand> commands = {
        {"plugin:log|log", log},
        {"plugin:os|platform", os_platform},
        {"plugin:deep-link|get_current", deep_link_current},
        {"plugin:window|start_dragging", start_dragging},
        {"plugin:window|set_badge_count", set_badge_count},
        {"plugin:event|listen", listen},
        {"plugin:event|unlisten", unlisten},
        {"plugin:event|emit", emit},
    };
    return commands;
}

}  // namespace mirtolex_console::bridge
