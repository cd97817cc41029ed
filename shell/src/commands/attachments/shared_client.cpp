/*
 * Runs the builder under call_once, so callers that arrive together wait for one build and then
 * share its outcome. The pointer handed out refers into this object.
 */
#include "commands/attachments/shared_client.h"

namespace mirtolex_console::commands::attachments {

std::expected<const AttachmentClient*, std::string> SharedClient::get() {
    std::call_once(once_, [this] {
        auto built = builder_();
        if (!built)
            built = std::unexpected("Could not build the attachment client: " + built.error());
        outcome_.emplace(std::move(built));
    });
    if (!*outcome_) return std::unexpected(outcome_->error());
    return &**outcome_;
}

}  // namespace mirtolex_console::commands::attachments
