/*
 * Builds the application's command table around the shared attachments client object.
 */
#include "commands/attachments/shared_client.h"
#include "dispatch/app_command_rows.h"

namespace mirtolex_console::dispatch {

CommandTable app_command_table() {
    return app_command_table_with(commands::attachments::client::CLIENT);
}

}  // namespace mirtolex_console::dispatch
