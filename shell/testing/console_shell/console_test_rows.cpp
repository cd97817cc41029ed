// Never shipped: only the test shells and the bridge host link this.
#include "console_test_rows.h"

#include "dispatch/app_command_rows.h"
#include "identity_stand_in.h"
#include "storage_stand_in.h"

namespace mirtolex_console::dispatch {

CommandTable console_test_rows() {
    CommandTable product = app_command_table_with(storage_stand_in_client());
    if (!identity_stand_in_named()) return product;
    return CommandTable(with_identity_stand_in(product.rows()));
}

}  // namespace mirtolex_console::dispatch
