#pragma once

#include <webkit2/webkit2.h>

namespace mirtolex_console::platform::linux_gtk {

// Files the page saves itself (a code snippet, a diagram's SVG, as blob downloads) go into the
// user's Downloads folder under their base name, never over an existing file. One that cannot be
// saved leaves no file and is told to the page as the window event "mzx:download-failed" with
// the detail {name, reason}.
void save_page_downloads(WebKitWebContext* context);

}  // namespace mirtolex_console::platform::linux_gtk
