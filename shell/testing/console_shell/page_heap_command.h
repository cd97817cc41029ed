#pragma once

#include "dispatch/command_table.h"

namespace mirtolex_console::dispatch {

// "test_collect_garbage": a full JavaScript collection in the page's process, for heap
// benchmarks. Registers the test shell's web process extension that runs it, so the table must
// be made before the shell opens its window.
CommandRow collect_page_garbage_row();

}  // namespace mirtolex_console::dispatch
