#include "platform/linux/page_downloads.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "commands/attachments/saved_file.h"
#include "platform/downloads.h"

namespace mirtolex_console::platform::linux_gtk {
namespace {

namespace attachments = commands::attachments;

std::string_view base_name(std::string_view name) {
    const auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The file is created empty first (exclusively), so the download can only ever write its own.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const auto folder = user_downloads().folder();
    if (!folder) {
        webkit_download_cancel(download);
        return TRUE;
    }
    const std::string name = attachments::safe_file_name(base_name(suggested ? suggested : ""));
    auto reserved = attachments::write_new_file(*folder, name, {});
    if (!reserved) {
        std::fprintf(stderr, "download refused: %s\n", reserved.error().c_str());
        webkit_download_cancel(download);
        return TRUE;
    }
    g_object_set_data_full(G_OBJECT(download), "mzx-reserved-path", g_strdup(reserved->c_str()),
                           g_free);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, reserved->c_str());
    return TRUE;
}

// A failed or cancelled download leaves no empty file behind.
void on_failed(WebKitDownload* download, GError*, gpointer) {
    if (const auto* path =
            static_cast<const char*>(g_object_get_data(G_OBJECT(download), "mzx-reserved-path")))
        std::remove(path);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

void save_page_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace mirtolex_console::platform::linux_gtk
