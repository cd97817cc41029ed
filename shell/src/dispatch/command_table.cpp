/*
 * Indexes rows by name length, so a lookup compares only names as long as the one asked for.
 */
#include "dispatch/command_table.h"

namespace mirtolex_console::dispatch {

CommandTable::CommandTable(std::vector<CommandRow> rows) : rows_(std::move(rows)) {
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        // Indexes go in ascending, so of two equal names find returns the earlier row.
        rows_by_length_[rows_[index].name.size()].push_back(index);
    }
}

const CommandRow* CommandTable::find(std::string_view name) const {
    auto same_length = rows_by_length_.find(name.size());
    if (same_length == rows_by_length_.end()) return nullptr;
    for (std::size_t index : same_length->second) {
        if (rows_[index].name == name) return &rows_[index];
    }
    return nullptr;
}

}  // namespace mirtolex_console::dispatch
