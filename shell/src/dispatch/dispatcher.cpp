/*
 * Looks up a call's command and either answers it on the spot or queues it on the pool its run
 * mode names.
 */
#include "dispatch/dispatcher.h"

#include <memory>

namespace mirtolex_console::dispatch {

bool Dispatcher::dispatch(InvokeRequest request, Responder respond) {
    const CommandRow* row = table_.find(request.command);
    if (row == nullptr) return false;

    if (row->runs == RunMode::Sync) {
        respond(row->call(CommandArguments(request), state_));
        return true;
    }
    // Owns the request, since CommandArguments only refers to it; sharing it keeps copies of the
    // closure cheap. The table and state must outlive the task.
    auto task =
        [row, &state = state_, request = std::make_shared<InvokeRequest>(std::move(request)),
         respond = std::move(respond)] { respond(row->call(CommandArguments(*request), state)); };
    if (row->runs == RunMode::TaskAndPool) {
        runtime_.spawn_blocking(std::move(task));
    } else if (row->runs == RunMode::Serial) {
        runtime_.spawn_serial(std::move(task));
    } else {
        runtime_.spawn(std::move(task));
    }
    return true;
}

}  // namespace mirtolex_console::dispatch
