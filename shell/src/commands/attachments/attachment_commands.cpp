/*
 * Carries out the page's three attachment commands: preview as a data URL, save to disk, and
 * upload. Both downloads go through download_object(), which checks the URL and returns the whole
 * object in memory; the upload decodes its target from a request header and checks that URL the
 * same way. Each step returns early with an error sentence, so the order of the steps decides
 * which error the user sees. Transfers use the shared client, fetched on each call.
 */
#include "commands/attachments/attachment_commands.h"

#include "commands/attachments/data_url.h"
#include "commands/attachments/header_text.h"
#include "commands/attachments/put_target.h"
#include "commands/attachments/saved_file.h"
#include "commands/attachments/storage_url.h"

namespace mirtolex_console::commands {

using attachments::AttachmentClient;

namespace {

// Scans the whole map because names are compared with same_header_name and not by the map's own
// key order. The pointer leads into the map, so it is valid only as long as the caller's headers
// are.
const std::string* find_header(const std::map<std::string, std::string>& headers,
                               std::string_view name) {
    for (const auto& [key, value] : headers)
        if (attachments::same_header_name(key, name)) return &value;
    return nullptr;
}

// The client first (its kept build failure wins), then the URL check, then the whole object.
std::expected<AttachmentClient::Download, std::string> download_object(
    const std::string& url, attachments::SharedClient& client, std::string_view purpose) {
    const auto http = client.get();
    if (!http) return std::unexpected(http.error());
    const auto checked = attachments::allowed_object_url(url);
    if (!checked) return std::unexpected(checked.error());
    return (*http)->get(*checked, purpose);
}

}  // namespace

std::expected<std::string, std::string> attachment_fetch(const std::string& url,
                                                         attachments::SharedClient& client) {
    const auto object = download_object(url, client, "preview");
    if (!object) return std::unexpected(object.error());
    return attachments::data_url(object->content_type, object->body);
}

std::expected<std::nullptr_t, std::string> attachment_save(const std::string& url,
                                                           const std::string& name,
                                                           attachments::SharedClient& client,
                                                           const platform::Downloads& downloads,
                                                           platform::FileRevealer& revealer) {
    // The whole object is in memory before anything is written.
    const auto object = download_object(url, client, "download");
    if (!object) return std::unexpected(object.error());

    // Looked up only after the download, so a failed transfer is reported first.
    const auto folder = downloads.folder();
    if (!folder)
        return std::unexpected(platform::no_downloads_folder_text(
            folder.error(), "The attachment could not be saved: "));
    const auto path =
        attachments::write_new_file(*folder, attachments::safe_file_name(name), object->body);
    if (!path) return std::unexpected("The attachment could not be saved: " + path.error());
    // The file is already written here and stays on disk if showing it fails, which is why the
    // text says that it was saved.
    if (const auto shown = revealer.reveal(*path); !shown)
        return std::unexpected("The attachment was saved but could not be shown: " + shown.error());
    return nullptr;
}

std::expected<std::nullptr_t, std::string> attachment_put(
    std::optional<std::span<const std::uint8_t>> body,
    const std::map<std::string, std::string>& headers, attachments::SharedClient& client) {
    const std::string* target_text = find_header(headers, attachments::kPutTargetHeader);
    // An absent header and one with unsuitable text give the same answer, and the text is checked
    // before it is decoded.
    if (!target_text || !attachments::is_visible_header_text(*target_text))
        return std::unexpected("The upload target is missing.");
    const auto target = attachments::decode_put_target(*target_text);
    if (!target) return std::unexpected(target.error());
    const auto checked = attachments::allowed_object_url(target->url);
    if (!checked) return std::unexpected(checked.error());
    // Only a missing body is refused; raw bytes of length zero go on to the upload. The target is
    // checked first, so a bad target wins over a bad body.
    if (!body) return std::unexpected("The upload body must be raw bytes.");
    const auto http = client.get();
    if (!http) return std::unexpected(http.error());

    std::map<std::string, std::string> forwarded;
    // Headers that the client sets itself are dropped silently instead of failing the upload. They
    // have to be removed here, since put() sends what it is given.
    for (const auto& [name, value] : target->headers)
        if (!attachments::is_client_owned_header(name)) forwarded.emplace(name, value);
    const auto sent = (*http)->put(*checked, forwarded, *body, "upload");
    if (!sent) return std::unexpected(sent.error());
    return nullptr;
}

}  // namespace mirtolex_console::commands
