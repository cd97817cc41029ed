#include "dispatch/command_table.h"

namespace mirtolex_console::dispatch {

// Rows in dispatch order: auth_begin, secret_set, secret_get, auth_refresh, auth_complete,
// secret_delete, update_staged, attachment_put, attachment_save, attachment_fetch,
// auth_redirect_uri, open_external_url, restart_to_update, local_sessions_list,
// diagnostics_log_tail, local_session_compress, diagnostics_clear_panic,
// diagnostics_pending_panic. A command joins the table when its body lands.
CommandTable app_command_table() { return CommandTable({}); }

}  // namespace mirtolex_console::dispatch
