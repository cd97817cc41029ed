/*
 * Keeps settings as a JSON object that open() loads once; lookups are answered from that copy in
 * memory. Each set_bool() writes the whole object back, so keys it does not touch survive. Changes
 * made to the file from outside stay unseen until it is opened again.
 */
#include "platform/file_user_defaults.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace mirtolex_console::platform {

std::unique_ptr<FileUserDefaults> FileUserDefaults::open(std::filesystem::path file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // A failed check is not a missing file: starting empty here could later overwrite values
        // that exist.
        if (error) return nullptr;
        return std::unique_ptr<FileUserDefaults>(
            new FileUserDefaults(std::move(file), nlohmann::json::object()));
    }
    std::ifstream in(file, std::ios::binary);
    nlohmann::json values = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!in.good() && !in.eof()) return nullptr;
    // Text that does not parse, an empty file included, gives a discarded value, which is not an
    // object either.
    if (!values.is_object()) return nullptr;
    return std::unique_ptr<FileUserDefaults>(
        new FileUserDefaults(std::move(file), std::move(values)));
}

std::optional<std::filesystem::path> FileUserDefaults::standard_path(
    std::string_view bundle_identifier) {
    std::filesystem::path base;
    // A relative XDG_CONFIG_HOME counts as unset: with "conf" there and HOME=/home/u the base is
    // /home/u/.config.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        return std::nullopt;
    }
    return base / bundle_identifier / "defaults.json";
}

bool FileUserDefaults::has_value(std::string_view key) const { return values_.contains(key); }

std::optional<bool> FileUserDefaults::get_bool(std::string_view key) const {
    const auto found = values_.find(key);
    // A value of another type reads as nothing, though has_value() still reports the key.
    if (found == values_.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

// Written next to the file and renamed over it, so a crash never leaves half a file.
std::expected<void, std::string> FileUserDefaults::set_bool(std::string_view key, bool value) {
    // The change is made on a copy that replaces values_ only after the rename, so a failed save
    // leaves lookups as they were.
    nlohmann::json next = values_;
    next[std::string(key)] = value;
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    if (error)
        return std::unexpected("The defaults folder could not be created: " + error.message());
    std::filesystem::path temporary = file_;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << next.dump(2) << '\n';
        // Flushed before the check, as a write error may show only when buffered bytes go out.
        out.flush();
        if (!out) return std::unexpected("The defaults could not be written.");
    }
    std::filesystem::rename(temporary, file_, error);
    if (error) return std::unexpected("The defaults could not be saved: " + error.message());
    values_ = std::move(next);
    return {};
}

}  // namespace mirtolex_console::platform
