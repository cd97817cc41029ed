// The command table of a test-only shell for the end-to-end sign-in loop: the real sign-in and
// secret commands, talking to the identity stand-in (identity_stand_in.h). This program is never
// shipped.
#include <vector>

#include "commands/secrets/secret_commands.h"
#include "dispatch/command_adapter.h"
#include "dispatch/command_table.h"
#include "identity_stand_in.h"

namespace mirtolex_console::dispatch {

// The product's rows for these commands, with the stand-in's sign-in environment.
CommandTable app_command_table() {
    std::vector<CommandRow> rows = identity_stand_in_sign_in_rows();
    rows.push_back({"secret_set", RunMode::Serial,
                    adapter_for(commands::secret_set, managed<secure_storage::SecretStorage>(),
                                required<std::string>("key"), required<std::string>("value"))});
    rows.push_back({"secret_get", RunMode::Serial,
                    adapter_for(commands::secret_get, managed<secure_storage::SecretStorage>(),
                                required<std::string>("key"))});
    rows.push_back({"secret_delete", RunMode::Serial,
                    adapter_for(commands::secret_delete, managed<secure_storage::SecretStorage>(),
                                required<std::string>("key"))});
    return CommandTable(std::move(rows));
}

}  // namespace mirtolex_console::dispatch
