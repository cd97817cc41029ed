/*
 * Turns the platform's default menu into the application's menu bar and acts on the items chosen
 * from it. install_menus fetches the default, assemble_menu_bar edits it by value, and the result
 * is installed with a callback into handle_menu_event. Ids tie the two halves together: the table
 * gives each item its text and shortcut, and the handler picks the action by the same id. Some
 * actions run here, while the others become events for the page in window "main". Errors while
 * building the bar go back to the caller, and no menu is then set.
 */
#include "app_setup/menus.h"

#include <algorithm>
#include <array>
#include <utility>

#include "commands/open_url/open_url.h"
#include "config/deployment.h"
#include "logger/logger.h"
#include "updater/updater.h"

namespace mirtolex_console::app_setup {

namespace {

using platform::Menu;
using platform::MenuItem;
using platform::OwnItem;
using platform::Separator;
using platform::Submenu;

constexpr std::string_view log_target = "mirtolex_console::app_setup";

// An id added here also needs an entry in page_events or a branch in handle_menu_event, otherwise
// choosing the item does nothing.
constexpr std::array<MenuItemSpec, 11> items{{
    {"new-session", "New Session", "CmdOrCtrl+N"},
    {"import-session", "Import Claude Code Session\u2026", std::nullopt},
    {"new-tab", "New Tab", "CmdOrCtrl+T"},
    {"close-tab", "Close Tab", "CmdOrCtrl+W"},
    {"reopen-tab", "Reopen Closed Tab", "CmdOrCtrl+Shift+T"},
    {"close-window", "Close Window", "CmdOrCtrl+Shift+W"},
    {"check-updates", "Check for Updates\u2026", std::nullopt},
    {"documentation", "Mirtolex Documentation", std::nullopt},
    {"keyboard-shortcuts", "Keyboard Shortcuts", std::nullopt},
    {"report-problem", "Report a Problem\u2026", std::nullopt},
    {"toggle-devtools", "Toggle Developer Tools", "CmdOrCtrl+Alt+I"},
}};

// The items that only tell the page what the user asked for.
constexpr std::array<std::string_view, 7> page_events{
    "new-tab",        "close-tab",      "reopen-tab",         "new-session",
    "import-session", "report-problem", "keyboard-shortcuts",
};

// Looks the id up in the table and copies its text and shortcut. An id that is not there still
// gives an item, with the id as its visible text and no shortcut.
MenuItem own(std::string_view id) {
    for (const MenuItemSpec& spec : items) {
        if (spec.id == id) {
            return {OwnItem{
                std::string(spec.id), std::string(spec.text),
                spec.accelerator ? std::optional<std::string>(*spec.accelerator) : std::nullopt}};
        }
    }
    return {OwnItem{std::string(id), std::string(id), std::nullopt}};
}

Submenu submenu(std::string text, std::vector<MenuItem> children = {}) {
    Submenu made;
    made.text = std::move(text);
    made.items = std::move(children);
    return made;
}

}  // namespace

std::span<const MenuItemSpec> own_menu_items() { return items; }

// Searches the top level only and returns the first match, or null. The pointer leads into
// menu.items, so it must not be kept across an append to the menu, which may move the items.
Submenu* submenu_named(Menu& menu, std::string_view name) {
    for (MenuItem& item : menu.items) {
        auto* found = std::get_if<Submenu>(&item.value);
        if (found != nullptr && found->text == name) return found;
    }
    return nullptr;
}

// Removes only predefined items whose text contains "Close". Items without a text and the
// application's own items stay, so this has to run before own items are added only for clarity of
// order, not for their survival.
std::expected<void, std::string> remove_close_items(Submenu& submenu) {
    std::erase_if(submenu.items, [](const MenuItem& item) {
        const auto* predefined = std::get_if<platform::PredefinedItem>(&item.value);
        return predefined != nullptr && predefined->text &&
               predefined->text->find("Close") != std::string::npos;
    });
    return {};
}

// Places the item second in the first submenu, but only if that submenu opens with the predefined
// About item. False means there was no such place and the item was dropped, so the caller has to
// put it elsewhere; an error means the insertion itself failed.
std::expected<bool, std::string> put_under_about(Menu& menu, MenuItem item) {
    if (menu.items.empty()) return false;
    auto* application = std::get_if<Submenu>(&menu.items.front().value);
    if (application == nullptr) return false;
    // A leading "File" (the bar has no application submenu) is not the place for it.
    if (application->items.empty()) return false;
    const auto* about = std::get_if<platform::PredefinedItem>(&application->items.front().value);
    if (about == nullptr || about->action != platform::PredefinedAction::About) return false;
    if (auto placed = application->insert(1, std::move(item)); !placed) {
        return std::unexpected(placed.error());
    }
    return true;
}

std::expected<Menu, std::string> assemble_menu_bar(Menu menu) {
    if (Submenu* window = submenu_named(menu, "Window")) {
        if (auto done = remove_close_items(*window); !done) return std::unexpected(done.error());
    }
    constexpr std::array<std::string_view, 5> file_head{"new-session", "import-session", "new-tab",
                                                        "close-tab", "reopen-tab"};
    if (Submenu* file = submenu_named(menu, "File")) {
        if (auto done = remove_close_items(*file); !done) return std::unexpected(done.error());
        // Inserting at 0, 1, 2 and so on keeps the order of file_head and pushes the default items
        // below it.
        for (std::size_t i = 0; i < file_head.size(); ++i) {
            if (auto done = file->insert(i, own(file_head[i])); !done) {
                return std::unexpected(done.error());
            }
        }
        file->append(own("close-window"));
    } else {
        // A default bar without a File menu gets one at the end of the bar, with the same items in
        // the same order.
        Submenu made = submenu("File");
        for (std::string_view id : file_head) made.append(own(id));
        made.append(own("close-window"));
        menu.append({std::move(made)});
    }

    auto placed = put_under_about(menu, own("check-updates"));
    if (!placed) return std::unexpected(placed.error());

    // Help is looked up again after the append, so the reference below points at the submenu
    // inside the menu and not at the one passed in.
    if (submenu_named(menu, "Help") == nullptr) menu.append({submenu("Help")});
    Submenu& help = *submenu_named(menu, "Help");
    const std::array<MenuItem, 3> help_head{own("documentation"), own("keyboard-shortcuts"),
                                            MenuItem{Separator{}}};
    // The two help items and the separator go above whatever the default Help menu already holds.
    for (std::size_t i = 0; i < help_head.size(); ++i) {
        if (auto done = help.insert(i, help_head[i]); !done) return std::unexpected(done.error());
    }
    // Keeps the update item in exactly one place. When the first submenu is File, for example,
    // put_under_about returns false and the item lands here.
    if (!*placed) help.append(own("check-updates"));
    help.append(own("report-problem"));

    menu.append({submenu("Developer", {own("toggle-devtools")})});
    return menu;
}

std::expected<void, std::string> install_menus(platform::AppHandle& app) {
    auto defaults = app.default_menu();
    if (!defaults) return std::unexpected(defaults.error());
    auto bar = assemble_menu_bar(std::move(*defaults));
    if (!bar) return std::unexpected(bar.error());
    return app.set_application_menu(*bar, [](platform::AppHandle& handle, std::string_view id) {
        handle_menu_event(handle, id);
    });
}

void handle_menu_event(platform::AppHandle& app, std::string_view item_id,
                       platform::UrlOpener& opener) {
    platform::WindowHandle* main = app.window("main");
    // Without the main window nothing happens for any item, not even the update check, which does
    // not use the window itself.
    if (main == nullptr) return;

    // The id is pasted into the script unescaped, so page_events must hold only names without
    // quotes or backslashes. Choosing "new-tab" sends the page the event "mzx:new-tab".
    if (std::ranges::find(page_events, item_id) != page_events.end()) {
        // A plain Event, without detail; the id is one of the fixed names above.
        main->evaluate_script("window.dispatchEvent(new Event(\"mzx:" + std::string(item_id) +
                              "\"))");
    } else if (item_id == "close-window") {
        (void)main->request_close();
    } else if (item_id == "documentation") {
        const std::string url(config::deployment().documentation_url);
        // A failure to open the page is only logged, with the error put on a single line first.
        if (auto opened = commands::open_external_url(url, opener); !opened) {
            logger::warn(log_target, "could not open the documentation: " +
                                         logger::single_line(opened.error()));
        }
    } else if (item_id == "check-updates") {
        updater::check_now(app);
    } else if (item_id == "toggle-devtools") {
        auto open = main->developer_tools_open();
        // If the state cannot be read, the tools are opened, as they are when known to be closed.
        if (open && *open) {
            (void)main->close_developer_tools();
        } else {
            (void)main->open_developer_tools();
        }
    }
}

}  // namespace mirtolex_console::app_setup
