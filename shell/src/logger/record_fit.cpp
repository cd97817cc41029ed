#include "logger/record_fit.h"

#include <fmt/format.h>

namespace mirtolex_console::logger {

namespace {

bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string cut_marker(std::size_t removed) { return fmt::format("… [{} more bytes]\n", removed); }

}  // namespace

std::string fit_record(std::string_view record, std::size_t max_bytes) {
    if (record.size() <= max_bytes) return std::string(record);
    std::string_view line = record;
    if (line.ends_with('\n')) line.remove_suffix(1);
    // The marker is sized for the most that could be removed, so the cut fits whatever it is.
    const std::size_t room = max_bytes - std::min(max_bytes, cut_marker(line.size()).size());
    std::size_t kept = std::min(room, line.size());
    while (kept > 0 && continues_a_character(line[kept])) --kept;
    return std::string(line.substr(0, kept)) + cut_marker(line.size() - kept);
}

}  // namespace mirtolex_console::logger
