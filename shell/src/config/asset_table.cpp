/*
 * Serves the embedded page files and builds the content-security policy that goes out with them. A
 * lookup finds the entry by binary search, and read then decompresses its slice of the blob into a
 * new string. Entries and blob are borrowed views, while the script hashes are copied into the
 * table. csp_for_html joins the shared hashes with those of one document and has them written into
 * the configured policy.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

#include "config/app_config.h"

namespace mirtolex_console::config {

AssetTable::AssetTable(std::span<const Entry> entries, std::span<const std::uint8_t> blob,
                       std::span<const std::string_view> script_hashes,
                       std::span<const InlineScriptHash> inline_script_hashes)
    : entries_(entries), blob_(blob), script_hashes_(script_hashes.begin(), script_hashes.end()) {
    for (const auto& inline_hash : inline_script_hashes) {
        // Entries with the same path collect in one list, in the order given.
        inline_script_hashes_[std::string(inline_hash.html_path)].emplace_back(inline_hash.hash);
    }
}

const AssetTable::Entry* AssetTable::find(std::string_view path) const {
    // The search gives the first entry not less than path, which may be a different file or the
    // end, hence the equality check below. Unsorted entries would make it miss files that are
    // present.
    const auto it = std::ranges::lower_bound(entries_, path, {}, &Entry::path);
    if (it == entries_.end() || it->path != path) return nullptr;
    return &*it;
}

bool AssetTable::contains(std::string_view path) const { return find(path) != nullptr; }

std::optional<std::string> AssetTable::read(std::string_view path) const {
    const Entry* entry = find(path);
    if (!entry || entry->offset + entry->compressed_size > blob_.size()) return std::nullopt;
    std::string bytes(entry->size, '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    std::size_t decoded_size = bytes.size();
    const auto result =
        BrotliDecoderDecompress(entry->compressed_size, blob_.data() + entry->offset, &decoded_size,
                                reinterpret_cast<std::uint8_t*>(bytes.data()));
    // A stream longer than the recorded size fails to decode, and a shorter one is caught by the
    // size comparison; otherwise the text would end in zero bytes.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->size) return std::nullopt;
    return bytes;
}

std::vector<std::string_view> AssetTable::paths() const {
    std::vector<std::string_view> paths;
    paths.reserve(entries_.size());
    for (const auto& entry : entries_) paths.push_back(entry.path);
    return paths;
}

std::span<const std::string> AssetTable::script_hashes() const { return script_hashes_; }

std::span<const std::string> AssetTable::inline_script_hashes(std::string_view html_path) const {
    // The map's std::less<> allows a search by string_view without building a string.
    const auto it = inline_script_hashes_.find(html_path);
    if (it == inline_script_hashes_.end()) return {};
    return it->second;
}

std::string csp_with_script_hashes(std::string_view policy, std::span<const std::string> hashes) {
    constexpr std::string_view directive = "script-src";
    std::string result;
    std::size_t start = 0;
    // The last part sets start to size + 2, which ends the loop. For "default-src 'self';
    // script-src 'self'" the first part ends at 18 and the second starts at 20.
    while (start <= policy.size()) {
        auto end = policy.find("; ", start);
        if (end == std::string_view::npos) end = policy.size();
        const auto part = policy.substr(start, end - start);
        if (!result.empty()) result += "; ";
        result += part;
        // The name must be the whole part or be followed by a space, so script-src-elem is left
        // alone. With the hash 'sha256-A', "script-src 'self'" becomes "script-src 'self'
        // 'sha256-A'".
        if (part.starts_with(directive) &&
            (part.size() == directive.size() || part[directive.size()] == ' ')) {
            for (const auto& hash : hashes) result += " " + hash;
        }
        start = end + 2;
    }
    return result;
}

std::string csp_for_html(const AppConfig& config, const AssetTable& assets,
                         std::string_view html_path) {
    // Other documents get the policy as configured: only pages run the page's scripts.
    if (!html_path.ends_with(".html")) return config.content_security_policy;
    // Copied because the table's list is shared by the documents and must not gain one document's
    // inline hashes.
    std::vector<std::string> hashes(assets.script_hashes().begin(), assets.script_hashes().end());
    const auto inline_hashes = assets.inline_script_hashes(html_path);
    hashes.insert(hashes.end(), inline_hashes.begin(), inline_hashes.end());
    return csp_with_script_hashes(config.content_security_policy, hashes);
}

}  // namespace mirtolex_console::config
