#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirtolex_console::platform {

// The shell's own items, which act by themselves when chosen.
enum class PredefinedAction {
    About,
    Services,
    Hide,
    HideOthers,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    FullScreen,
    Minimize,
};

struct MenuItem;

// A list of items that can be edited by position; a position past the end is an error.
struct MenuItems {
    std::vector<MenuItem> items;

    std::expected<void, std::string> insert(std::size_t position, MenuItem item);
    void append(MenuItem item);
    bool operator==(const MenuItems&) const;
};

struct Submenu : MenuItems {
    std::string text;
    bool operator==(const Submenu&) const = default;
};

struct Separator {
    bool operator==(const Separator&) const = default;
};

struct PredefinedItem {
    PredefinedAction action;
    // None when the shell cannot say what the item reads.
    std::optional<std::string> text;
    bool operator==(const PredefinedItem&) const = default;
};

// An item of the program's own; choosing it reaches the menu handler with its id.
// Accelerators read like "CmdOrCtrl+Shift+W" (the command key on macOS, Ctrl elsewhere).
struct OwnItem {
    std::string id;
    std::string text;
    std::optional<std::string> accelerator;
    bool operator==(const OwnItem&) const = default;
};

struct MenuItem {
    std::variant<OwnItem, PredefinedItem, Separator, Submenu> value;
    bool operator==(const MenuItem&) const = default;
};

// The menu bar: its top-level items, usually submenus.
struct Menu : MenuItems {
    bool operator==(const Menu&) const = default;
};

// The text an item shows, none for separators and predefined items whose text is unknown.
std::optional<std::string_view> item_text(const MenuItem& item);

// An indented outline of the tree, one item a line, for logs and test failures.
std::string describe(const MenuItems& menu);

}  // namespace mirtolex_console::platform
