// Feeds arbitrary bytes to the git configuration reader and the GitHub URL reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "local_sessions/git.h"

using namespace mirtolex_console::local_sessions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes{reinterpret_cast<const char*>(data), size};
    if (const auto url = git::remote_url(bytes)) {
        if (url->size() > size) std::abort();
        (void)git::github_owner_and_name(*url);
    }
    if (const auto repository = git::github_owner_and_name(bytes)) {
        if (repository->find('/') == std::string::npos) std::abort();
    }
    return 0;
}
