// The windowed console test shells' command table: the console test rows (console_test_rows.h)
// with one more row that lets heap benchmarks ask the page's process for a collection. The bridge
// host has no page process to ask, so it takes storage_commands.cpp instead. Never shipped.
#include <vector>

#include "console_test_rows.h"
#include "page_heap_command.h"

namespace mirtolex_console::dispatch {

CommandTable app_command_table() {
    std::vector<CommandRow> rows = console_test_rows().rows();
    rows.push_back(collect_page_garbage_row());
    return CommandTable(std::move(rows));
}

}  // namespace mirtolex_console::dispatch
