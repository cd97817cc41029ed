// The console test shell's command table: the storage stand-in's table (storage_commands.cpp)
// with one more row that lets heap benchmarks ask the page's process for a collection. Only the
// windowed test shells take it: the bridge host has no page process to ask. Never shipped.
#include <vector>

#include "dispatch/app_command_rows.h"
#include "page_heap_command.h"
#include "storage_stand_in.h"

namespace mirtolex_console::dispatch {

CommandTable app_command_table() {
    std::vector<CommandRow> rows = app_command_table_with(storage_stand_in_client()).rows();
    rows.push_back(collect_page_garbage_row());
    return CommandTable(std::move(rows));
}

}  // namespace mirtolex_console::dispatch
