// The console test shell's command table: the product's rows, with the attachment transfers on
// the storage stand-in's client (storage_stand_in.h). Without its variables this is the
// product's table. This program is never shipped.
#include "dispatch/app_command_rows.h"
#include "storage_stand_in.h"

namespace mirtolex_console::dispatch {

CommandTable app_command_table() { return app_command_table_with(storage_stand_in_client()); }

}  // namespace mirtolex_console::dispatch
