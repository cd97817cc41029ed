// Feeds arbitrary bytes to the transcript line decoder, the prompt reader and the title rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "local_sessions/record.h"
#include "local_sessions/scan.h"
#include "local_sessions/text.h"

using namespace mirtolex_console::local_sessions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes{reinterpret_cast<const char*>(data), size};
    if (const auto record = decode_record(bytes); record && record->message) {
        (void)prompt_text(*record->message);
    }
    Scan scan;
    scan.add_lines(bytes);
    if (const auto summary = scan.finish()) {
        // A title is never empty and never longer than 120 characters.
        if (summary->title.empty() || summary->title.size() > 120 * 4) std::abort();
    }
    (void)text::shorten(text::collapse_white_space(bytes), 120);
    return 0;
}
