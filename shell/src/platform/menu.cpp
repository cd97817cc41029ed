/*
 * Edits, compares and prints menu trees. A `Submenu` is itself a `MenuItems`, so comparison and
 * `describe` recurse through the item variant down to the leaves.
 */
#include "platform/menu.h"

#include <utility>

namespace mirtolex_console::platform {

std::expected<void, std::string> MenuItems::insert(std::size_t position, MenuItem item) {
    // A position equal to the size is allowed and appends: with two items, 0 to 2 work and 3 is an
    // error that leaves the list unchanged.
    if (position > items.size()) {
        return std::unexpected("menu position " + std::to_string(position) + " is past the end");
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
    return {};
}

void MenuItems::append(MenuItem item) { items.push_back(std::move(item)); }

bool MenuItems::operator==(const MenuItems& other) const { return items == other.items; }

// The returned view points into `item`, so it must not outlive the item or a change to its text.
std::optional<std::string_view> item_text(const MenuItem& item) {
    if (const auto* own = std::get_if<OwnItem>(&item.value)) return own->text;
    if (const auto* submenu = std::get_if<Submenu>(&item.value)) return submenu->text;
    if (const auto* predefined = std::get_if<PredefinedItem>(&item.value)) {
        if (predefined->text) return *predefined->text;
    }
    return std::nullopt;
}

namespace {

void describe_into(const MenuItems& menu, int depth, std::string& out) {
    for (const MenuItem& item : menu.items) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        if (const auto* own = std::get_if<OwnItem>(&item.value)) {
            out += own->id + " \"" + own->text + "\"";
            if (own->accelerator) out += " " + *own->accelerator;
        } else if (const auto* predefined = std::get_if<PredefinedItem>(&item.value)) {
            // The action prints as its enum position, `Quit` as 4, so reordering the enum changes
            // the outline.
            out += "predefined " + std::to_string(static_cast<int>(predefined->action)) + " " +
                   (predefined->text ? "\"" + *predefined->text + "\"" : std::string("(no text)"));
        } else if (std::holds_alternative<Separator>(item.value)) {
            out += "---";
        } else {
            // `std::get` relies on `Submenu` being the only alternative left; a new kind of item
            // needs its own branch above or this throws.
            const auto& submenu = std::get<Submenu>(item.value);
            out += "[" + submenu.text + "]\n";
            describe_into(submenu, depth + 1, out);
            // The submenu's heading and children have already ended their own lines, so the shared
            // newline below is skipped.
            continue;
        }
        out += "\n";
    }
}

}  // namespace

std::string describe(const MenuItems& menu) {
    std::string out;
    describe_into(menu, 0, out);
    return out;
}

}  // namespace mirtolex_console::platform
