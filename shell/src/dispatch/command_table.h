#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_arguments.h"
#include "dispatch/command_result.h"

namespace mirtolex_console::dispatch {

enum class RunMode {
    Sync,         // inside the dispatcher, on the thread that delivered the call
    Serial,       // sync for the page, but one at a time in call order off the window's thread:
                  // the body may wait on the user (a keychain unlock prompt)
    Task,         // on the runtime's worker pool
    TaskAndPool,  // on the runtime's blocking pool: the body does file work
};

// Takes the arguments out of the call, runs the body and turns its result into a reply.
using CommandAdapter = std::function<CommandResult(const CommandArguments&, ManagedState&)>;

struct CommandRow {
    std::string name;
    RunMode runs;
    CommandAdapter call;
};

// The application's commands. A name is matched by its byte length first, then byte for byte
// against the rows of that length in the table's order.
class CommandTable {
  public:
    explicit CommandTable(std::vector<CommandRow> rows);

    const CommandRow* find(std::string_view name) const;
    const std::vector<CommandRow>& rows() const { return rows_; }

  private:
    std::vector<CommandRow> rows_;
    std::map<std::size_t, std::vector<std::size_t>> rows_by_length_;
};

// The product's table; each command is wired here as one row once its body exists.
CommandTable app_command_table();

}  // namespace mirtolex_console::dispatch
