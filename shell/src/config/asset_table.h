#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirtolex_console::config {

struct AppConfig;

// The page bundle embedded at build time: each file of the page build, brotli-compressed,
// looked up by its exact absolute path ("/index.html", "/assets/…").
class AssetTable {
public:
    static const AssetTable& embedded();

    // The file's bytes, decompressed; nothing when the path is not in the table.
    std::optional<std::string> read(std::string_view path) const;
    bool contains(std::string_view path) const;
    std::vector<std::string_view> paths() const;

    // One "'sha256-…'" per script file (".js", ".mjs"), duplicates kept.
    std::span<const std::string> script_hashes() const;
    // Hashes of the inline scripts of one HTML entry (none for "/index.html").
    std::span<const std::string> inline_script_hashes(std::string_view html_path) const;
};

// The MIME type a response for this path carries.
std::string_view content_type_for_path(std::string_view path);

// The content-security policy sent with an HTML document: the configured policy with the
// script hashes and the document's inline-script hashes added to script-src.
std::string csp_for_html(const AppConfig& config, const AssetTable& assets,
                         std::string_view html_path);

}  // namespace mirtolex_console::config
