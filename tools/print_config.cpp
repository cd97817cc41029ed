// Prints, as JSON, the policy the shell sends with "/index.html" of a page build and the
// commands the page may call, so a browser test can serve that build under the same rules.
#include <iostream>
#include <nlohmann/json.hpp>

#include "asset_scan.h"
#include "config/app_config.h"
#include "config/asset_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <page build folder>\n";
        return 2;
    }
    auto config = mirtolex_console::config::build_app_config();
    if (!config) {
        std::cerr << config.error() << "\n";
        return 1;
    }
    auto files = mirtolex_console::tools::scan_page_build(argv[1]);
    if (!files) {
        std::cerr << files.error() << "\n";
        return 1;
    }
    auto hashes = mirtolex_console::tools::script_hashes(*files);
    for (const auto& file : *files) {
        if (file.path != "/index.html") continue;
        for (auto& hash : mirtolex_console::tools::inline_script_hashes(file.bytes)) {
            hashes.push_back(std::move(hash));
        }
    }
    const nlohmann::json out{
        {"policy", config->content_security_policy},
        {"scriptHashes", hashes},
        {"indexHtmlPolicy",
         mirtolex_console::config::csp_with_script_hashes(config->content_security_policy, hashes)},
        {"capability", config->capability},
    };
    std::cout << out.dump(2) << "\n";
    return 0;
}
