#pragma once

#include <string_view>

#include "logger/logger.h"

namespace mirtolex_console::logger {

// Records pass at Warn and above, except the application's own targets ("mirtolex_console" and
// every "mirtolex_console::…" below it), which pass from `app_level` up.
class LevelFilter {
  public:
    static constexpr Level global_level = Level::Warn;

    explicit LevelFilter(Level app_level) : app_level_(app_level) {}

    bool passes(Level level, std::string_view target) const;

  private:
    Level app_level_;
};

bool is_application_target(std::string_view target);

}  // namespace mirtolex_console::logger
