#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "commands/attachments/attachment_client.h"

namespace mirtolex_console::commands::attachments {

// The attachment client, built by whichever transfer comes first and kept, failure included:
// a client that could not be built is not tried again, and every later transfer fails with the
// kept text.
class SharedClient {
  public:
    using Builder = std::function<std::expected<AttachmentClient, std::string>()>;

    explicit SharedClient(Builder builder = AttachmentClient::build)
        : builder_(std::move(builder)) {}

    std::expected<const AttachmentClient*, std::string> get();

  private:
    Builder builder_;
    std::once_flag once_;
    std::optional<std::expected<AttachmentClient, std::string>> outcome_;
};

namespace client {

// The one attachment client of the process.
inline SharedClient CLIENT;

}  // namespace client

}  // namespace mirtolex_console::commands::attachments
