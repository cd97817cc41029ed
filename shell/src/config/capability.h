#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirtolex_console::config {

// The plug-in commands of one group that the page in window "main" may call.
struct CapabilityGroup {
    std::string_view group;
    std::span<const std::string_view> commands;
};

std::span<const CapabilityGroup> capability_groups();

// Every granted command as "plugin:<group>|<command>".
std::vector<std::string> capability_commands();

}  // namespace mirtolex_console::config
