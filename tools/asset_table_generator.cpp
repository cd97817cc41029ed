// Compresses a page build into one blob and writes the C++ index that maps each path to its
// bytes in the blob, plus the script hashes; the blob is linked with `.incbin`.
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "asset_scan.h"

namespace {

using mirtolex_console::tools::PageFile;

// Test pages are compressed quickly; what ships gets the smallest form.
constexpr int kQuickQuality = 5;

std::string compress(const std::string& bytes, int quality) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
        return {};
    }
    out.resize(size);
    return out;
}

std::vector<std::string> compress_all(const std::vector<PageFile>& files, int quality) {
    std::vector<std::string> compressed(files.size());
    // Largest first, so one big chunk does not start last and keep a single worker busy.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::sort(order, std::greater{}, [&](std::size_t i) { return files[i].bytes.size(); });
    std::atomic<std::size_t> next{0};
    const auto workers = std::max(1u, std::thread::hardware_concurrency());
    {
        std::vector<std::jthread> pool;
        for (unsigned i = 0; i < workers; ++i) {
            pool.emplace_back([&] {
                for (auto at = next++; at < files.size(); at = next++) {
                    compressed[order[at]] = compress(files[order[at]].bytes, quality);
                }
            });
        }
    }
    return compressed;
}

// A C++ string literal of any bytes.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '+' ||
            c == '=' || c == '\'') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string assembler_path(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc == 6 && std::string_view(argv[5]) == "--quick";
    if (argc != 5 && !quick) {
        std::cerr << "usage: " << argv[0]
                  << " <page build folder> <blob out> <index.cpp out> <name> [--quick]\n";
        return 2;
    }
    const std::string blob_path = argv[2];
    const std::string index_path = argv[3];
    const std::string symbol = std::string("mzx_asset_blob_") + argv[4];

    auto files = mirtolex_console::tools::scan_page_build(argv[1]);
    if (!files) {
        std::cerr << files.error() << "\n";
        return 1;
    }
    const auto compressed = compress_all(*files, quick ? kQuickQuality : BROTLI_MAX_QUALITY);

    std::ofstream blob(blob_path, std::ios::binary | std::ios::trunc);
    std::string entries;
    std::string inline_hashes;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const auto& file = (*files)[i];
        if (compressed[i].empty() && !file.bytes.empty()) {
            std::cerr << "cannot compress " << file.path << "\n";
            return 1;
        }
        blob.write(compressed[i].data(), static_cast<std::streamsize>(compressed[i].size()));
        entries += "    {" + literal(file.path) + ", " + std::to_string(offset) + "u, " +
                   std::to_string(compressed[i].size()) + "u, " +
                   std::to_string(file.bytes.size()) + "u},\n";
        offset += compressed[i].size();
        if (mirtolex_console::tools::is_html_path(file.path)) {
            for (const auto& hash : mirtolex_console::tools::inline_script_hashes(file.bytes)) {
                inline_hashes += "    {" + literal(file.path) + ", " + literal(hash) + "},\n";
            }
        }
    }
    blob.close();
    if (!blob) {
        std::cerr << "cannot write " << blob_path << "\n";
        return 1;
    }

    std::string hashes;
    for (const auto& hash : mirtolex_console::tools::script_hashes(*files)) {
        hashes += "    " + literal(hash) + ",\n";
    }

    std::ofstream index(index_path, std::ios::trunc);
    index << "// Generated from the page build; do not edit.\n"
          << "#include <cstdint>\n#include <string_view>\n\n#include \"config/asset_table.h\"\n\n"
          << "asm(\".section .rodata\\n.balign 16\\n.global " << symbol << "\\n"
          << symbol << ":\\n.incbin \\\"" << assembler_path(assembler_path(blob_path))
          << "\\\"\\n.global " << symbol << "_end\\n"
          << symbol << "_end:\\n.byte 0\\n.previous\\n\");\n"
          << "extern \"C\" const std::uint8_t " << symbol << "[];\n"
          << "extern \"C\" const std::uint8_t " << symbol << "_end[];\n\n"
          << "namespace mirtolex_console::config {\nnamespace {\n\n"
          << "// A trailing empty element keeps each array non-empty.\n"
          << "constexpr AssetTable::Entry asset_entries[] = {\n"
          << entries << "    {}};\n"
          << "constexpr std::string_view asset_script_hashes[] = {\n"
          << hashes << "    {}};\n"
          << "constexpr AssetTable::InlineScriptHash asset_inline_script_hashes[] = {\n"
          << inline_hashes << "    {}};\n\n}  // namespace\n\n"
          << "const AssetTable& AssetTable::embedded() {\n"
          << "    static const AssetTable table(\n"
          << "        std::span(asset_entries, std::size(asset_entries) - 1),\n"
          << "        std::span(" << symbol << ", static_cast<std::size_t>(" << symbol << "_end - "
          << symbol << ")),\n"
          << "        std::span(asset_script_hashes, std::size(asset_script_hashes) - 1),\n"
          << "        std::span(asset_inline_script_hashes, std::size(asset_inline_script_hashes) "
             "- 1));\n"
          << "    return table;\n}\n\n}  // namespace mirtolex_console::config\n";
    index.close();
    if (!index) {
        std::cerr << "cannot write " << index_path << "\n";
        return 1;
    }
    return 0;
}
