/*
 * Turns a Menu description into a GMenu on the application, backs its items with application
 * actions, and sends a chosen item to the program's handler or to the main window. install drives
 * it: it drops what the previous install registered, add_items walks the tree recursively, and
 * add_action registers an action with its key. Choosing an item fires the action's signal with its
 * Activation, and activate branches on that. The predefined table ties built-in actions to their
 * names, editing commands and keys, and is_edit_accelerator reads the same table, so menu and key
 * handling agree. action_names_ and activations_ record what clear has to undo.
 */
#include "platform/linux/gtk_menu_bar.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace mirtolex_console::platform::linux_gtk {

namespace {

// One row per built-in action. A null editing_command means activate handles the action itself
// instead of passing a command to the page; a null accelerator means the item has no key.
struct PredefinedSpec {
    PredefinedAction action;
    const char* action_name;
    // WebKit's editing command on the page, for the Edit items.
    const char* editing_command;
    // The only keys the shell binds besides the program's own items; every other key (Ctrl+K,
    // Ctrl+Tab, the digits) reaches the page, and these reach it first (is_edit_accelerator).
    const char* accelerator;
};

constexpr std::array<PredefinedSpec, 14> predefined{{
    {PredefinedAction::About, "about", nullptr, nullptr},
    {PredefinedAction::Services, "services", nullptr, nullptr},
    {PredefinedAction::Hide, "hide", nullptr, nullptr},
    {PredefinedAction::HideOthers, "hide-others", nullptr, nullptr},
    {PredefinedAction::Quit, "quit", nullptr, nullptr},
    {PredefinedAction::CloseWindow, "close", nullptr, nullptr},
    {PredefinedAction::Undo, "undo", WEBKIT_EDITING_COMMAND_UNDO, "<Primary>z"},
    {PredefinedAction::Redo, "redo", WEBKIT_EDITING_COMMAND_REDO, "<Primary><Shift>z"},
    {PredefinedAction::Cut, "cut", WEBKIT_EDITING_COMMAND_CUT, "<Primary>x"},
    {PredefinedAction::Copy, "copy", WEBKIT_EDITING_COMMAND_COPY, "<Primary>c"},
    {PredefinedAction::Paste, "paste", WEBKIT_EDITING_COMMAND_PASTE, "<Primary>v"},
    {PredefinedAction::SelectAll, "select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL, "<Primary>a"},
    {PredefinedAction::FullScreen, "fullscreen", nullptr, nullptr},
    {PredefinedAction::Minimize, "minimize", nullptr, nullptr},
}};

// The result of the search is dereferenced unchecked, so an action needs a row in the table before
// it may reach this function.
const PredefinedSpec& spec_of(PredefinedAction action) {
    return *std::ranges::find(predefined, action, &PredefinedSpec::action);
}

MenuItem item(PredefinedAction action, std::string text) {
    return {PredefinedItem{action, std::move(text)}};
}

Submenu submenu(std::string text, std::vector<MenuItem> items) {
    Submenu made;
    made.text = std::move(text);
    made.items = std::move(items);
    return made;
}

// Own items' actions are named by their id; predefined ones get a prefix so no id clashes.
std::string own_action(std::string_view id) { return std::string(id); }
// Copy becomes "shell-copy", which menu items and accelerators then address as "app.shell-copy".
std::string predefined_action(PredefinedAction action) {
    return std::string("shell-") + spec_of(action).action_name;
}

}  // namespace

// Close Window stands under both File and Window. The two entries share one action, because
// add_items registers a predefined action just the first time it meets it.
Menu default_gtk_menu(std::string_view product_name) {
    using enum PredefinedAction;
    const std::string product(product_name);
    Menu menu;
    menu.items = {
        {submenu(product, {item(About, "About " + product), {Separator{}}, item(Quit, "Quit")})},
        {submenu("File", {item(CloseWindow, "Close Window")})},
        {submenu("Edit", {item(Undo, "Undo"),
                          item(Redo, "Redo"),
                          {Separator{}},
                          item(Cut, "Cut"),
                          item(Copy, "Copy"),
                          item(Paste, "Paste"),
                          item(SelectAll, "Select All")})},
        {submenu("View", {item(FullScreen, "Full Screen")})},
        {submenu("Window", {item(Minimize, "Minimize"), item(CloseWindow, "Close Window")})},
        {submenu("Help", {})},
    };
    return menu;
}

// Cuts at each plus sign: what stands before it must be a known modifier, and what is left at the
// end is the key. "CmdOrCtrl+Shift+T" grows to "<Primary>", then "<Primary><Shift>", and the
// remaining "T" is appended as "t". Modifier names are case-sensitive, and a lone "T" is accepted
// without any modifier.
std::expected<std::string, std::string> gtk_accelerator(std::string_view accelerator) {
    std::string out;
    std::string_view rest = accelerator;
    for (;;) {
        const auto plus = rest.find('+');
        if (plus == std::string_view::npos) break;
        const std::string_view modifier = rest.substr(0, plus);
        if (modifier == "CmdOrCtrl") {
            out += "<Primary>";
        } else if (modifier == "Shift") {
            out += "<Shift>";
        } else if (modifier == "Alt") {
            out += "<Alt>";
        } else {
            return std::unexpected("unknown modifier in accelerator " + std::string(accelerator));
        }
        rest.remove_prefix(plus + 1);
    }
    // The key must be a single letter or digit, so "F5" is refused, and so is "CmdOrCtrl+", which
    // leaves an empty rest. The cast keeps isalnum defined for bytes above 127.
    if (rest.size() != 1 || !std::isalnum(static_cast<unsigned char>(rest[0]))) {
        return std::unexpected("unknown key in accelerator " + std::string(accelerator));
    }
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0]))));
    return out;
}

bool is_edit_accelerator(guint keyval, GdkModifierType state) {
    // With Shift or Caps Lock the key arrives as an upper-case keyval, while the parsed
    // accelerator holds the lower-case one. Without the folding, Ctrl+Shift+Z would not match
    // Redo.
    const guint key = gdk_keyval_to_lower(keyval);
    // Drops bits such as Num Lock and Caps Lock, which would otherwise spoil the exact comparison
    // below.
    const auto modifiers =
        static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
    return std::ranges::any_of(predefined, [&](const PredefinedSpec& spec) {
        if (spec.editing_command == nullptr || spec.accelerator == nullptr) return false;
        guint bound_key = 0;
        GdkModifierType bound_modifiers{};
        // GTK's own parser resolves "<Primary>", so the comparison uses the same modifier GTK
        // binds.
        gtk_accelerator_parse(spec.accelerator, &bound_key, &bound_modifiers);
        // The modifiers must be equal, not merely included: Ctrl+Shift+C is not Copy.
        return bound_key == key && bound_modifiers == modifiers;
    });
}

// Alt must be the one modifier held, so Ctrl+Alt+F does not count. A key without a character gives
// 0, which is not alphanumeric, and the limit of 128 keeps the value in the range isalnum accepts.
bool is_access_key(guint keyval, GdkModifierType state) {
    const auto modifiers = state & gtk_accelerator_get_default_mod_mask();
    const gunichar c = gdk_keyval_to_unicode(keyval);
    return modifiers == GDK_MOD1_MASK && c < 128 && std::isalnum(static_cast<int>(c));
}

// "save_all" becomes "save__all", which GTK draws with a single underscore.
std::string literal_label(std::string_view text) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '_') out.push_back('_');
    }
    return out;
}

// Titles are served in order, first come first served, ignoring case. "File", "Edit", "Format"
// become "_File", "_Edit", "F_ormat", because f is already taken when Format is reached. The
// result has one label per title in the same order, which add_items relies on when it indexes into
// it.
std::vector<std::string> with_access_keys(const std::vector<std::string>& titles) {
    std::string taken;
    std::vector<std::string> labels;
    for (const std::string& title : titles) {
        // Doubling comes first; done after the insertion, it would also double the access-key mark
        // and turn it into a plain underscore.
        std::string label = literal_label(title);
        for (std::size_t i = 0; i < label.size(); ++i) {
            const auto c = static_cast<unsigned char>(label[i]);
            if (!std::isalnum(c)) continue;
            const char key = static_cast<char>(std::tolower(c));
            if (taken.find(key) != std::string::npos) continue;
            taken.push_back(key);
            label.insert(i, 1, '_');
            break;
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

// What an action's signal handler needs to act. With own_id set, the item is the program's own and
// action is not looked at; without it, action says which built-in was chosen.
struct GtkMenuBar::Activation {
    GtkMenuBar* bar;
    std::optional<std::string> own_id;
    PredefinedAction action = PredefinedAction::About;
};

GtkMenuBar::GtkMenuBar(GtkApplication* application, MenuBarContext context)
    : application_(application), context_(std::move(context)) {}

GtkMenuBar::~GtkMenuBar() { clear(); }

// Takes the actions off the application before deleting the Activations, since their signal
// handlers hold raw pointers to them. The destructor calls this too, so the application must still
// be alive then.
void GtkMenuBar::clear() {
    for (const std::string& name : action_names_) {
        g_action_map_remove_action(G_ACTION_MAP(application_), name.c_str());
    }
    action_names_.clear();
    for (Activation* activation : activations_) delete activation;
    activations_.clear();
}

std::expected<void, std::string> GtkMenuBar::install(const Menu& menu, MenuHandler handler) {
    clear();
    handler_ = std::move(handler);
    GMenu* bar = g_menu_new();
    auto added = add_items(menu, bar, true);
    // The application gets the bar once the whole tree has been built; after an error its menubar
    // property stays as it was.
    if (added) gtk_application_set_menubar(application_, G_MENU_MODEL(bar));
    g_object_unref(bar);
    return added;
}

// Separators become section boundaries, which is how a GMenu draws them.
std::expected<void, std::string> GtkMenuBar::add_items(const MenuItems& items, GMenu* into,
                                                       bool top_level) {
    // The titles are collected ahead of the main loop because an access key depends on the titles
    // before it. Nested submenus get plain labels.
    std::vector<std::string> titles;
    for (const MenuItem& item : items.items) {
        if (const auto* sub = std::get_if<Submenu>(&item.value)) titles.push_back(sub->text);
    }
    const std::vector<std::string> submenu_labels =
        top_level ? with_access_keys(titles) : std::vector<std::string>{};
    std::size_t next_submenu = 0;
    GMenu* section = g_menu_new();
    // Empty sections are left out, so leading, trailing or doubled separators add nothing. The
    // call also gives up the local reference, so afterwards section must be replaced or the
    // function must return.
    auto close_section = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
            g_menu_append_section(into, nullptr, G_MENU_MODEL(section));
        }
        g_object_unref(section);
    };
    for (const MenuItem& item : items.items) {
        if (std::holds_alternative<Separator>(item.value)) {
            close_section();
            section = g_menu_new();
        } else if (const auto* sub = std::get_if<Submenu>(&item.value)) {
            GMenu* child = g_menu_new();
            // The child is filled before it is attached. If that fails, it is released and the
            // error travels up through the recursion.
            auto added = add_items(*sub, child, false);
            const std::string label =
                top_level ? submenu_labels[next_submenu++] : literal_label(sub->text);
            if (added) g_menu_append_submenu(section, label.c_str(), G_MENU_MODEL(child));
            g_object_unref(child);
            if (!added) {
                close_section();
                return added;
            }
        } else if (const auto* own = std::get_if<OwnItem>(&item.value)) {
            const std::string name = own_action(own->id);
            auto added = add_action(name, {this, own->id}, own->accelerator);
            if (!added) {
                close_section();
                return added;
            }
            g_menu_append(section, literal_label(own->text).c_str(), ("app." + name).c_str());
        } else {
            const auto& shell_item = std::get<PredefinedItem>(item.value);
            const std::string name = predefined_action(shell_item.action);
            // A predefined action may stand in several menus and is then reused. Own items get no
            // such leave: a repeated id is an error from add_action.
            const bool known = std::ranges::find(action_names_, name) != action_names_.end();
            if (!known) {
                auto added =
                    add_action(name, {this, std::nullopt, shell_item.action}, std::nullopt);
                if (!added) {
                    close_section();
                    return added;
                }
            }
            g_menu_append(section, literal_label(shell_item.text.value_or("")).c_str(),
                          ("app." + name).c_str());
        }
    }
    close_section();
    return {};
}

// The checks run before anything is registered, so a failed call leaves no half-made action. A
// given accelerator is converted to GTK's form; a predefined item's key comes from the table,
// already in that form.
std::expected<void, std::string> GtkMenuBar::add_action(
    const std::string& name, Activation activation, const std::optional<std::string>& accelerator) {
    std::string key;
    if (accelerator) {
        auto converted = gtk_accelerator(*accelerator);
        if (!converted) return std::unexpected(converted.error());
        key = *converted;
    } else if (!activation.own_id) {
        if (const char* bound = spec_of(activation.action).accelerator) key = bound;
    }
    if (std::ranges::find(action_names_, name) != action_names_.end()) {
        return std::unexpected("two menu items share the id " + name);
    }
    // The signal connection borrows this pointer and does not free it. activations_ owns it until
    // clear.
    auto* owned = new Activation(std::move(activation));
    activations_.push_back(owned);
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                         auto* chosen = static_cast<Activation*>(data);
                         chosen->bar->activate(*chosen);
                     }),
                     owned);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
    g_object_unref(action);
    action_names_.push_back(name);
    const std::string detailed = "app." + name;
    // A null-terminated list. With no key it is empty, which removes accelerators that an earlier
    // action of the same name had.
    const char* keys[] = {key.empty() ? nullptr : key.c_str(), nullptr};
    gtk_application_set_accels_for_action(application_, detailed.c_str(), keys);
    return {};
}

// Quit is handled before the window lookup, so it works without a window. Editing commands are
// found through the table, which leaves the switch just the window's own actions.
void GtkMenuBar::activate(const Activation& activation) {
    if (activation.own_id) {
        if (handler_) handler_(context_.app, *activation.own_id);
        return;
    }
    if (activation.action == PredefinedAction::Quit) {
        g_application_quit(G_APPLICATION(application_));
        return;
    }
    // The window is asked for anew at each activation, as it may have gone since the menu was
    // installed.
    GtkMainWindow* main = context_.main_window();
    if (main == nullptr) return;
    if (const char* command = spec_of(activation.action).editing_command) {
        main->run_editing_command(command);
        return;
    }
    switch (activation.action) {
        case PredefinedAction::About:
            main->show_about(context_.product_name, context_.version);
            break;
        case PredefinedAction::CloseWindow:
            (void)main->request_close();
            break;
        case PredefinedAction::FullScreen:
            main->toggle_fullscreen();
            break;
        case PredefinedAction::Minimize:
            main->minimize();
            break;
        default:
            // Services and hiding have no counterpart on this desktop.
            break;
    }
}

}  // namespace mirtolex_console::platform::linux_gtk
