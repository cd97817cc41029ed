// The console test shell's command table, without a window of its own to ask (the bridge host
// takes it): the console test rows (console_test_rows.h). This program is never shipped.
#include "console_test_rows.h"

namespace mirtolex_console::dispatch {

CommandTable app_command_table() { return console_test_rows(); }

}  // namespace mirtolex_console::dispatch
