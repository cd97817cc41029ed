#include "logger/logger.h"

#include <cstdio>

namespace mirtolex_console::logger {

void init(Level, const std::filesystem::path&) {}

// Until the file target is configured, records go to standard error.
void write(Level level, std::string_view target, std::string_view message) {
    if (level < Level::Warn) return;
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(target.size()), target.data(),
                 static_cast<int>(message.size()), message.data());
}

}  // namespace mirtolex_console::logger
