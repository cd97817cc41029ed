#pragma once

#include "dispatch/async_runtime.h"
#include "dispatch/command_table.h"

namespace mirtolex_console::dispatch {

// The one handler of the page's application commands. It keeps no state of its own.
class Dispatcher {
  public:
    Dispatcher(const CommandTable& table, ManagedState& state, AsyncRuntime& runtime)
        : table_(table), state_(state), runtime_(runtime) {}

    // False when no command has this name; otherwise the reply is taken over: a sync command
    // has answered already, a task answers when it ends.
    bool dispatch(InvokeRequest request, Responder respond);

  private:
    const CommandTable& table_;
    ManagedState& state_;
    AsyncRuntime& runtime_;
};

}  // namespace mirtolex_console::dispatch
