#pragma once

#include <cstdint>
#include <map>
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
    // One file: its bytes are blob[offset, offset + compressed_size), brotli-compressed.
    struct Entry {
        std::string_view path;
        std::uint64_t offset;
        std::uint64_t compressed_size;
        std::uint64_t size;
    };
    struct InlineScriptHash {
        std::string_view html_path;
        std::string_view hash;
    };

    // The table linked into this program by mzx_add_asset_table.
    static const AssetTable& embedded();

    // `entries` sorted by path; views must outlive the table (the generated data is static).
    AssetTable(std::span<const Entry> entries, std::span<const std::uint8_t> blob,
               std::span<const std::string_view> script_hashes,
               std::span<const InlineScriptHash> inline_script_hashes);

    // The file's bytes, decompressed; nothing when the path is not in the table.
    std::optional<std::string> read(std::string_view path) const;
    bool contains(std::string_view path) const;
    std::vector<std::string_view> paths() const;

    // One "'sha256-…'" per script file (".js", ".mjs"), duplicates kept.
    std::span<const std::string> script_hashes() const;
    // Hashes of the inline scripts of one HTML entry (none for "/index.html").
    std::span<const std::string> inline_script_hashes(std::string_view html_path) const;

  private:
    const Entry* find(std::string_view path) const;

    std::span<const Entry> entries_;
    std::span<const std::uint8_t> blob_;
    std::vector<std::string> script_hashes_;
    std::map<std::string, std::vector<std::string>, std::less<>> inline_script_hashes_;
};

// The MIME type a response for this path carries.
std::string_view content_type_for_path(std::string_view path);

// `policy` with `hashes` appended to its script-src directive.
std::string csp_with_script_hashes(std::string_view policy, std::span<const std::string> hashes);

// The content-security policy sent with an HTML document: the configured policy with the
// script hashes and the document's inline-script hashes added to script-src.
std::string csp_for_html(const AppConfig& config, const AssetTable& assets,
                         std::string_view html_path);

}  // namespace mirtolex_console::config
