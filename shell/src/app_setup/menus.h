#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/app_handle.h"
#include "platform/menu.h"
#include "platform/url_opener.h"

namespace mirtolex_console::app_setup {

struct MenuItemSpec {
    std::string_view id;
    std::string_view text;
    std::optional<std::string_view> accelerator;
};

// The program's own menu items, in the order they are made.
std::span<const MenuItemSpec> own_menu_items();

// Builds the bar from the shell's default menu, installs it and registers the handler.
std::expected<void, std::string> install_menus(platform::AppHandle& app);

// The bar that `install_menus` installs, made from `default_menu`.
std::expected<platform::Menu, std::string> assemble_menu_bar(platform::Menu default_menu);

// The first top-level submenu whose text is `name` byte for byte.
platform::Submenu* submenu_named(platform::Menu& menu, std::string_view name);

// Drops the predefined items whose text contains "Close"; own items and items without a
// readable text stay.
std::expected<void, std::string> remove_close_items(platform::Submenu& submenu);

// Puts `item` directly after About: position 1 of the first top-level item, when that is a
// submenu opening with About. False otherwise (no application submenu).
std::expected<bool, std::string> put_under_about(platform::Menu& menu, platform::MenuItem item);

// What a chosen own item does. Nothing happens while window "main" does not exist.
void handle_menu_event(platform::AppHandle& app, std::string_view item_id,
                       platform::UrlOpener& opener = platform::system_url_opener());

}  // namespace mirtolex_console::app_setup
