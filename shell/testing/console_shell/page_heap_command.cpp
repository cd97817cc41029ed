// WebKit's UI process cannot ask for a collection, so the test shell loads its own extension into
// every web process it starts and sends it a message. The message reaches the page's process
// ahead of the command's answer, so the page sees the collection done when its call returns.
// This program is never shipped.
#include "page_heap_command.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "dispatch/command_adapter.h"
#include "page_heap_messages.h"

namespace mirtolex_console::dispatch {
namespace {

gboolean load_page_heap_extension(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* context = WEBKIT_WEB_CONTEXT(g_value_get_object(&values[0]));
    webkit_web_context_set_web_extensions_directory(context, MZX_TEST_PAGE_EXTENSIONS_DIR);
    return TRUE;
}

// On the class, not an instance: the shell makes its web context only once GTK is up.
void register_page_heap_extension() {
    static const bool registered = [] {
        auto* web_context_class = g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT);
        g_signal_add_emission_hook(
            g_signal_lookup("initialize-web-extensions", WEBKIT_TYPE_WEB_CONTEXT), 0,
            load_page_heap_extension, nullptr, nullptr);
        g_type_class_unref(web_context_class);
        return true;
    }();
    (void)registered;
}

WebKitWebView* find_web_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = find_web_view(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

std::expected<std::nullptr_t, std::string> collect_page_garbage() {
    GList* windows = gtk_window_list_toplevels();
    WebKitWebView* view = nullptr;
    for (GList* window = windows; window && !view; window = window->next)
        view = find_web_view(GTK_WIDGET(window->data));
    g_list_free(windows);
    if (!view) return std::unexpected("no web view to collect in");
    webkit_web_view_send_message_to_page(
        view, webkit_user_message_new(testing::collect_garbage_message, nullptr), nullptr, nullptr,
        nullptr);
    return nullptr;
}

}  // namespace

CommandRow collect_page_garbage_row() {
    register_page_heap_extension();
    // Sync: the page's calls arrive on the main thread, where GTK may be asked.
    return {"test_collect_garbage", RunMode::Sync, adapter_for(collect_page_garbage)};
}

}  // namespace mirtolex_console::dispatch
