#pragma once

#include <string>

#include "diagnostics/text_buffer.h"

namespace mirtolex_console::diagnostics {

inline constexpr int max_backtrace_frames = 128;

// Loads what capturing a backtrace needs, so that a later capture in a signal handler neither
// allocates nor loads anything.
void prime_backtrace();

// The calling thread's frames as addresses, one line each ("   3: 0x00005581c2a4d10f").
// Allocates nothing: for signal handlers.
void write_backtrace_addresses(TextBuffer& out);

// The calling thread's frames with function names and source lines where debug information
// has them. Allocates: never call it from a signal handler.
std::string symbolized_backtrace();

}  // namespace mirtolex_console::diagnostics
