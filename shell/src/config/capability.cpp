/*
 * Lists the plug-in commands granted to the page, one array per plug-in, and joins them into a
 * table of groups. The table can be read as it is, or flattened into the
 * "plugin:<group>|<command>" strings that build_app_config stores in its capability set. The data
 * is constant and has static storage, so the views and spans handed out stay valid for the whole
 * run. A command missing from these arrays is missing from that set too.
 */
#include "config/capability.h"

#include <array>

namespace mirtolex_console::config {

namespace {

// Commands are written here without a prefix; "name" becomes "plugin:app|name" when the list is
// flattened. The tests fix the number of commands per group, so a new entry also needs a new count
// there.
constexpr std::string_view app_commands[] = {"name",
                                             "version",
                                             "identifier",
                                             "bundle_type",
                                             "shell_version",
                                             "supports_multiple_windows",
                                             "register_listener",
                                             "remove_listener"};

// The tests name emit, listen and unlisten as commands the page must have, so removing one of
// these fails there and not just in the count.
constexpr std::string_view event_commands[] = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::string_view image_commands[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// Some names recur in other groups: "new" is also an image and a tray command, and "set_icon" a
// tray command. The group prefix keeps them apart, as in "plugin:menu|new" and "plugin:tray|new".
constexpr std::string_view menu_commands[] = {"new",
                                              "create_default",
                                              "get",
                                              "items",
                                              "text",
                                              "is_checked",
                                              "is_enabled",
                                              "append",
                                              "prepend",
                                              "insert",
                                              "remove",
                                              "remove_at",
                                              "popup",
                                              "set_text",
                                              "set_icon",
                                              "set_checked",
                                              "set_enabled",
                                              "set_accelerator",
                                              "set_as_app_menu",
                                              "set_as_window_menu",
                                              "set_as_help_menu_for_nsapp",
                                              "set_as_windows_menu_for_nsapp"};

constexpr std::string_view path_commands[] = {"resolve",  "resolve_directory", "normalize",
                                              "join",     "dirname",           "extname",
                                              "basename", "is_absolute"};

// A group of one still needs an array, because the group table stores a span over it.
constexpr std::string_view resources_commands[] = {"close"};

// Granting a tray command here does not grant a menu command of the same name, since the flattened
// strings differ in their group.
constexpr std::string_view tray_commands[] = {"new",
                                              "get_by_id",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_icon_as_template",
                                              "set_icon_with_as_template",
                                              "set_menu",
                                              "set_show_menu_on_left_click",
                                              "set_temp_dir_path",
                                              "set_title",
                                              "set_tooltip",
                                              "set_visible"};

// These belong to the webview group; the window's own size and position queries are granted
// separately under window.
constexpr std::string_view webview_commands[] = {"get_all_webviews", "webview_position",
                                                 "webview_size", "internal_toggle_devtools"};

// The read-only default set, the maximize toggle, window-drag areas and the dock badge.
constexpr std::string_view window_commands[] = {"available_monitors",
                                                "current_monitor",
                                                "primary_monitor",
                                                "monitor_from_point",
                                                "inner_position",
                                                "outer_position",
                                                "inner_size",
                                                "outer_size",
                                                "scale_factor",
                                                "cursor_position",
                                                "is_always_on_top",
                                                "is_closable",
                                                "is_decorated",
                                                "is_enabled",
                                                "is_focused",
                                                "is_fullscreen",
                                                "is_maximizable",
                                                "is_maximized",
                                                "is_minimizable",
                                                "is_minimized",
                                                "is_resizable",
                                                "is_visible",
                                                "title",
                                                "theme",
                                                "get_all_windows",
                                                "activity_name",
                                                "scene_identifier",
                                                "internal_toggle_maximize",
                                                "start_dragging",
                                                "set_badge_count"};

// The granted string takes its prefix from the group table, where this group is spelled with a
// hyphen: "plugin:deep-link|get_current".
constexpr std::string_view deep_link_commands[] = {"get_current"};
constexpr std::string_view log_commands[] = {"log"};
// The tests accept no other command in this group, so an addition here has to be allowed there as
// well.
constexpr std::string_view os_commands[] = {"platform"};

// Ties the prefix text to its array. The size is written out: a thirteenth row without a new size
// does not compile, while a size larger than the number of rows compiles and leaves an empty group
// with an empty name at the end. An array that is not listed here grants nothing.
constexpr std::array<CapabilityGroup, 12> groups{{
    {"app", app_commands},
    {"event", event_commands},
    {"image", image_commands},
    {"menu", menu_commands},
    {"path", path_commands},
    {"resources", resources_commands},
    {"tray", tray_commands},
    {"webview", webview_commands},
    {"window", window_commands},
    {"deep-link", deep_link_commands},
    {"log", log_commands},
    {"os", os_commands},
}};

}  // namespace

// Returns a view of the static table, so nothing is copied and callers may keep the span.
std::span<const CapabilityGroup> capability_groups() { return groups; }

// Walks the groups in table order and the commands in array order, giving 97 strings at present,
// from "plugin:app|name" to "plugin:os|platform". Duplicates would be kept here; they collapse
// only once the caller puts the strings into a set.
std::vector<std::string> capability_commands() {
    std::vector<std::string> commands;
    for (const auto& group : groups) {
        for (const auto command : group.commands) {
            // The views are turned into strings first because std::string has no + for a
            // string_view before C++26.
            commands.push_back("plugin:" + std::string(group.group) + "|" + std::string(command));
        }
    }
    return commands;
}

}  // namespace mirtolex_console::config
