// A web process extension of the console test shell: on the UI process's request it runs a full,
// synchronous JavaScript collection in the page's process and hands the freed memory back to the
// system, as WebKit's own collector does when it is asked to collect now. The public API only
// hints at a collection, so two exported WebKit internals stand in. This program is never shipped.
#include <webkit2/webkit-web-extension.h>

#include <string_view>

#include "page_heap_messages.h"

extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);
namespace WTF {
void releaseFastMallocFreeMemory();
}  // namespace WTF

namespace {

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (std::string_view(webkit_user_message_get_name(message)) !=
        mirtolex_console::testing::collect_garbage_message)
        return FALSE;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef context =
        webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
    G_GNUC_END_IGNORE_DEPRECATIONS
    JSSynchronousGarbageCollectForDebugging(context);
    WTF::releaseFastMallocFreeMemory();
    webkit_user_message_send_reply(
        message,
        webkit_user_message_new(mirtolex_console::testing::collect_garbage_message, nullptr));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
