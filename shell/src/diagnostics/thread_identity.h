#pragma once

#include <string_view>

namespace mirtolex_console::diagnostics {

// Names the calling thread for crash records and gives it its own signal stack, so that a
// stack overflow can still be recorded. Call first thing on every thread we create.
void prepare_current_thread(std::string_view name);

// The calling thread's name: the one it was prepared with, "main" on the process's first
// thread, else "<unnamed>". Safe inside a signal handler.
std::string_view current_thread_name();

}  // namespace mirtolex_console::diagnostics
