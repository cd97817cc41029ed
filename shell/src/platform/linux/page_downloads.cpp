/*
 * Saves the downloads of a WebKit context into the user's Downloads folder and reports failures to
 * the page. on_download_started connects two handlers to each download: on_decide_destination
 * reserves an empty file and points WebKit at it, and on_failed removes that file again. The
 * handlers share their state as data attached to the download object itself, so simultaneous
 * downloads do not mix.
 */
#include "platform/linux/page_downloads.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/attachments/saved_file.h"
#include "platform/app_origin.h"
#include "platform/downloads.h"
#include "platform/page_script.h"

namespace mirtolex_console::platform::linux_gtk {
namespace {

namespace attachments = commands::attachments;

constexpr const char* kReservedPath = "mzx-reserved-path";
constexpr const char* kName = "mzx-name";
constexpr const char* kTold = "mzx-told";

// Cuts at the last slash of either kind: "a/b\c.txt" gives "c.txt". A name that ends in a slash
// gives an empty string.
std::string_view base_name(std::string_view name) {
    const auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

const char* data_of(WebKitDownload* download, const char* key) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(download), key));
}

// The page that saved the file learns why it could not be saved ("mzx:download-failed"), once.
void tell_page(WebKitDownload* download, std::string_view reason) {
    if (g_object_get_data(G_OBJECT(download), kTold) != nullptr) return;
    // Marked before the checks below, so a download whose page may not be told is not tried again
    // either.
    g_object_set_data(G_OBJECT(download), kTold, GINT_TO_POINTER(1));
    WebKitWebView* view = webkit_download_get_web_view(download);
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (uri == nullptr || !is_app_origin(uri)) return;
    const char* name = data_of(download, kName);
    // The name is missing when a download fails before its destination was decided.
    const nlohmann::json detail = {{"name", name ? name : "the file"}, {"reason", reason}};
    const std::string script = dom_event_script("mzx:download-failed", detail);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

// The file is created empty first (exclusively), so the download can only ever write its own.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const std::string name = attachments::safe_file_name(base_name(suggested ? suggested : ""));
    g_object_set_data_full(G_OBJECT(download), kName, g_strdup(name.c_str()), g_free);
    const auto folder = user_downloads().folder();
    if (!folder) {
        tell_page(download,
                  no_downloads_folder_text(folder.error(), "The file could not be saved: "));
        // The page is told before the cancel, because on_failed stays silent for a cancellation
        // and the reason would be lost.
        webkit_download_cancel(download);
        return TRUE;
    }
    auto reserved = attachments::write_new_file(*folder, name, {});
    if (!reserved) {
        tell_page(download, "The file could not be saved: " + reserved.error());
        webkit_download_cancel(download);
        return TRUE;
    }
    // Recorded only once the file is ours. If the reservation fails, on_failed finds no path and
    // cannot delete somebody else's file.
    g_object_set_data_full(G_OBJECT(download), kReservedPath, g_strdup(reserved->c_str()), g_free);
    // The reserved file already exists, so WebKit would refuse the destination without this.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, reserved->c_str());
    return TRUE;
}

// A failed or cancelled download leaves no file behind, empty or partly written.
void on_failed(WebKitDownload* download, GError* error, gpointer) {
    // Runs before the cancellation check, so a cancelled download is cleaned up too.
    if (const char* path = data_of(download, kReservedPath)) std::remove(path);
    // A cancellation is the user's or ours, and ours was told already.
    if (error &&
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        return;
    tell_page(download, std::string("The file could not be saved: ") +
                            (error && error->message ? error->message : "the download failed"));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

// Connected to the context and not to a view, so it covers the downloads of all views in that
// context.
void save_page_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace mirtolex_console::platform::linux_gtk
