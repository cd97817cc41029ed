#pragma once

#include <webkit2/webkit2.h>

namespace mirtolex_console::platform::linux_gtk {

// Files the page saves itself (a code snippet, a diagram's SVG, as blob downloads) go into the
// user's Downloads folder under their base name, never over an existing file.
void save_page_downloads(WebKitWebContext* context);

}  // namespace mirtolex_console::platform::linux_gtk
