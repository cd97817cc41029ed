#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "secure_storage/storage_folders.h"

namespace mirtolex_console::secure_storage {

// Receives the Warn records of secure storage.
using WarnSink = std::function<void(std::string_view message)>;

// The read-only fallback file "secure.json": one JSON object of secrets by key. It is only ever
// rewritten to remove a key; nothing new is written into it. Errors are the sentences the page
// sees; none of them quotes the file's content.
class SecureStore {
  public:
    SecureStore(FolderCandidates folders, WarnSink warn);

    // "secure.json" in the first folder that can be created and made private (0700).
    std::expected<std::filesystem::path, std::string> secure_store_path() const;

    // A missing file, empty content or blanks only give the empty object. A link is read through.
    std::expected<nlohmann::json, std::string> load_store() const;

    // Deletes the file when `store` is empty; else writes it with mode 0600. A link is neither
    // written through nor removed.
    std::expected<void, std::string> save_store(const nlohmann::json& store) const;

    // Removes `key` from the file (absent is fine), deleting the file when nothing remains.
    std::expected<void, std::string> store_delete(std::string_view key) const;

  private:
    FolderCandidates folders_;
    WarnSink warn_;
};

}  // namespace mirtolex_console::secure_storage
