/*
 * Words each kind of read error as one sentence. Sizes are rounded up to whole mebibytes, so a
 * size one byte over a limit still reads as larger than that limit.
 */
#include "local_sessions/read_error.h"

namespace mirtolex_console::local_sessions {

std::uint64_t mebibytes_rounded_up(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = 1'048'576;
    // Adding one for a remainder, rather than adding before the division, cannot overflow near the
    // top of the range; 1'048'577 gives 1 + 1 = 2.
    return bytes / mebibyte + (bytes % mebibyte != 0 ? 1 : 0);
}

std::string ReadError::text() const {
    switch (kind) {
        case Kind::NotASessionId:
            return "That is not a Claude Code session id.";
        case Kind::Gone:
            return "That session is no longer on this computer.";
        case Kind::TooLarge:
            return "This session's transcript is " + std::to_string(mebibytes_rounded_up(bytes)) +
                   " MB, over the " + std::to_string(mebibytes_rounded_up(max_transcript_bytes)) +
                   " MB that can be imported.";
        case Kind::CompressedTooLarge:
            return "This session is " + std::to_string(mebibytes_rounded_up(bytes)) +
                   " MB compressed, over the " +
                   std::to_string(mebibytes_rounded_up(max_compressed_bytes)) +
                   " MB that can be imported.";
        case Kind::Io:
            return "The session could not be read: " + io_error;
    }
    return {};
}

}  // namespace mirtolex_console::local_sessions
