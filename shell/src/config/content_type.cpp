/*
 * Chooses a MIME type from the extension of a path's last segment, using a fixed table. A missing
 * or unlisted extension gives application/octet-stream.
 */
#include <array>
#include <utility>

#include "config/asset_table.h"

namespace mirtolex_console::config {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> content_types{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain"},
}};

}  // namespace

std::string_view content_type_for_path(std::string_view path) {
    const auto slash = path.rfind('/');
    // Cutting at the last slash first keeps a dot in a folder name from counting:
    // "/assets.d/noext" leaves "noext", which has no extension.
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    // Starts at the last dot and includes it, as the table keys do, so "app.min.js" gives ".js".
    const auto extension = name.substr(dot);
    for (const auto& [known, type] : content_types) {
        // The comparison is exact and case-sensitive, so ".JS" finds no match.
        if (extension == known) return type;
    }
    return "application/octet-stream";
}

}  // namespace mirtolex_console::config
