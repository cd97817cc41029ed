/*
 * Answers a page call either from the plug-in table, after checking its name against the
 * permission set, or through the dispatcher.
 */
#include "bridge/bridge_router.h"

#include "bridge/plugin_commands.h"

namespace mirtolex_console::bridge {

void BridgeRouter::route(dispatch::InvokeRequest request, dispatch::Responder respond) {
    // Copied because `request` is moved into the dispatcher below, while the final "not found"
    // answer still needs the name.
    const std::string name = request.command;
    if (name.starts_with("plugin:")) {
        if (!capability_.contains(name)) {
            respond(std::unexpected("Command " + name + " not allowed by ACL"));
            return;
        }
        for (const PluginCommand& command : plugin_commands()) {
            if (command.name == name) {
                respond(command.call(dispatch::CommandArguments(request), app_));
                return;
            }
        }
    } else if (dispatcher_.dispatch(std::move(request), respond)) {
        return;
    }
    respond(std::unexpected("Command " + name + " not found"));
}

}  // namespace mirtolex_console::bridge
