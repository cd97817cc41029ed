#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_arguments.h"
#include "dispatch/command_result.h"
#include "platform/app_handle.h"

namespace mirtolex_console::bridge {

// A shell plug-in command the page may call as "plugin:<group>|<command>". They run on the
// main thread.
struct PluginCommand {
    std::string name;
    std::function<dispatch::CommandResult(const dispatch::CommandArguments&, platform::AppHandle&)>
        call;
};

// The plug-in commands this shell answers: log, os platform, current deep link, window
// dragging, badge count, and event listen/unlisten/emit.
const std::vector<PluginCommand>& plugin_commands();

// The platform name the page sees ("linux", "macos", …).
std::string_view platform_name();

}  // namespace mirtolex_console::bridge
