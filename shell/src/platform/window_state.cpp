/*
 * Keeps the windows' states in one JSON object, keyed by window label. Loading reads the whole
 * file and picks one label; saving reads it again, replaces one entry and writes everything back
 * through a temporary file. Problems in reading count as "nothing saved" and never reach the
 * caller, whereas a save tells by its result whether it failed.
 */
#include "platform/window_state.h"

#include <fstream>

#include "platform/file_user_defaults.h"

namespace mirtolex_console::platform {

void to_json(nlohmann::json& out, const WindowState& state) {
    out = {{"width", state.width},
           {"height", state.height},
           {"x", state.x},
           {"y", state.y},
           {"maximized", state.maximized},
           {"visible", state.visible},
           {"decorated", state.decorated},
           {"fullscreen", state.fullscreen}};
}

// Every member is required: a missing one or one of the wrong type throws, which read_all takes as
// an unreadable entry.
void from_json(const nlohmann::json& in, WindowState& state) {
    in.at("width").get_to(state.width);
    in.at("height").get_to(state.height);
    in.at("x").get_to(state.x);
    in.at("y").get_to(state.y);
    in.at("maximized").get_to(state.maximized);
    in.at("visible").get_to(state.visible);
    in.at("decorated").get_to(state.decorated);
    in.at("fullscreen").get_to(state.fullscreen);
}

std::optional<std::filesystem::path> WindowStateFile::standard_path(
    std::string_view bundle_identifier) {
    auto defaults = FileUserDefaults::standard_path(bundle_identifier);
    if (!defaults) return std::nullopt;
    return defaults->parent_path() / "window-state.json";
}

std::map<std::string, WindowState> WindowStateFile::read_all() const {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return {};
    // With exceptions off, text that does not parse gives a discarded value, which is no object
    // and so yields an empty map below.
    auto json = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    std::map<std::string, WindowState> states;
    if (!json.is_object()) return states;
    for (const auto& [label, value] : json.items()) {
        try {
            // The right-hand side is evaluated first, so an entry that throws leaves no default
            // state behind under its label.
            states[label] = value.get<WindowState>();
        } catch (const nlohmann::json::exception&) {
            // An entry that does not read is forgotten: the window opens with its defaults.
        }
    }
    return states;
}

std::optional<WindowState> WindowStateFile::load(const std::string& label) const {
    auto states = read_all();
    auto found = states.find(label);
    if (found == states.end()) return std::nullopt;
    return found->second;
}

// Entries that did not read are not in the map, so saving any window also drops them from the
// file.
bool WindowStateFile::save(const std::string& label, const WindowState& state) const {
    auto states = read_all();
    states[label] = state;
    std::error_code error;
    // The outcome is not looked at here: without the folder the stream below cannot open, and the
    // save returns false.
    std::filesystem::create_directories(file_.parent_path(), error);
    // The temporary file lies beside the target, so the rename stays within one folder and swaps
    // the file in one step.
    std::filesystem::path temporary = file_;
    temporary += ".tmp";
    {
        // The inner block ends the stream's life, which flushes and closes it before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << nlohmann::json(states).dump(2) << '\n';
        if (!out) return false;
    }
    std::filesystem::rename(temporary, file_, error);
    return !error;
}

}  // namespace mirtolex_console::platform
