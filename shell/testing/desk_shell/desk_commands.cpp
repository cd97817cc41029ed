// The command table of a test-only shell for the desktop walk (e2e/walk/desktop.walk.test.ts):
// the product's rows, with the sign-in commands on the identity stand-in and the attachment
// transfers on the object-storage stand-in, so one running app signs in, reports, updates and
// imports. This program is never shipped.
#include "dispatch/app_command_rows.h"
#include "identity_stand_in.h"
#include "storage_stand_in.h"

namespace mirtolex_console::dispatch {

CommandTable app_command_table() {
    return CommandTable(
        with_identity_stand_in(app_command_table_with(storage_stand_in_client()).rows()));
}

}  // namespace mirtolex_console::dispatch
