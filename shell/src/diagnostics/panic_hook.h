#pragma once

#include <filesystem>
#include <source_location>
#include <string_view>

namespace mirtolex_console::diagnostics {

// From now on a fatal failure on any thread (an uncaught exception or std::terminate, `panic`,
// or the signals SEGV, BUS, FPE, ILL and ABRT) writes an Error line to the log and the record
// "panic.json" in `log_folder`, then hands the failure to the handler that was installed
// before. Only the first failure of the process is recorded; a thread that fails while it is
// being written waits for it. Call once, early, on the main thread; later calls do nothing.
void install_panic_hook(const std::filesystem::path& log_folder);

// Ends the process as a failure whose record carries `message` and where it was raised.
[[noreturn]] void panic(std::string_view message,
                        std::source_location location = std::source_location::current());

}  // namespace mirtolex_console::diagnostics
