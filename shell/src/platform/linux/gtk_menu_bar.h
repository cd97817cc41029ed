#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_handle.h"
#include "platform/linux/gtk_main_window.h"
#include "platform/menu.h"

namespace mirtolex_console::platform::linux_gtk {

// The shell's default menu on this desktop: what GTK can do of the usual application menu.
Menu default_gtk_menu(std::string_view product_name);

// "CmdOrCtrl+Shift+T" as GTK writes it ("<Primary><Shift>t").
std::expected<std::string, std::string> gtk_accelerator(std::string_view accelerator);

// Whether the key is an Edit item's accelerator (Undo, Cut, Select All, …). The page answers
// these first: a terminal takes Ctrl+A, Ctrl+X and Ctrl+Z as its own, a text field edits itself,
// and the item runs only for a key the page left alone.
bool is_edit_accelerator(guint keyval, GdkModifierType state);

// Whether the key could be a menu title's access key (Alt and a letter or digit). The page answers
// these first too: a terminal takes Alt+F and Alt+D as its own.
bool is_access_key(guint keyval, GdkModifierType state);

// A label GTK shows as written: GTK reads "_" as the mark of an access key, so it is doubled.
std::string literal_label(std::string_view text);

// The bar's titles, each with an access key (Alt and the underlined letter): its first letter or
// digit that no earlier title took, none when every one is taken.
std::vector<std::string> with_access_keys(const std::vector<std::string>& titles);

struct MenuBarContext {
    AppHandle& app;
    std::string product_name;
    std::string version;
    // Window "main", or nullptr while it does not exist.
    std::function<GtkMainWindow*()> main_window;
};

// The application menu as a GMenu with one application action per item. GTK accelerators take
// keys before the web view, so the Edit items run WebKit's editing commands on the page.
class GtkMenuBar {
  public:
    GtkMenuBar(GtkApplication* application, MenuBarContext context);
    ~GtkMenuBar();
    GtkMenuBar(const GtkMenuBar&) = delete;
    GtkMenuBar& operator=(const GtkMenuBar&) = delete;

    // Replaces the actions, accelerators and bar of any earlier install.
    std::expected<void, std::string> install(const Menu& menu, MenuHandler handler);

  private:
    struct Activation;
    std::expected<void, std::string> add_items(const MenuItems& items, GMenu* into, bool top_level);
    std::expected<void, std::string> add_action(const std::string& name, Activation activation,
                                                const std::optional<std::string>& accelerator);
    void activate(const Activation& activation);
    void clear();

    GtkApplication* application_;
    MenuBarContext context_;
    MenuHandler handler_;
    std::vector<std::string> action_names_;
    std::vector<Activation*> activations_;
};

}  // namespace mirtolex_console::platform::linux_gtk
