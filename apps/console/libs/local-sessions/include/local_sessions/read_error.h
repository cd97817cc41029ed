#pragma once

#include <cstdint>
#include <string>

namespace mirtolex_console::local_sessions {

inline constexpr std::uint64_t max_transcript_bytes = 268'435'456;
inline constexpr std::uint64_t max_compressed_bytes = 20'971'520;

// Why a transcript could not be compressed; `text()` is the sentence the page shows.
struct ReadError {
    enum class Kind { NotASessionId, Gone, TooLarge, CompressedTooLarge, Io };

    Kind kind;
    std::uint64_t bytes = 0;  // TooLarge, CompressedTooLarge
    std::string io_error;     // Io

    static ReadError not_a_session_id() { return {Kind::NotASessionId, 0, {}}; }
    static ReadError gone() { return {Kind::Gone, 0, {}}; }
    static ReadError too_large(std::uint64_t bytes) { return {Kind::TooLarge, bytes, {}}; }
    static ReadError compressed_too_large(std::uint64_t bytes) {
        return {Kind::CompressedTooLarge, bytes, {}};
    }
    static ReadError io(std::string error) { return {Kind::Io, 0, std::move(error)}; }

    std::string text() const;
};

// Whole mebibytes, any remainder counting as one more.
std::uint64_t mebibytes_rounded_up(std::uint64_t bytes);

}  // namespace mirtolex_console::local_sessions
