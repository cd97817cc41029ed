#pragma once

#include "platform/shell.h"

namespace mirtolex_console {

// The last word on the shell's settings before it runs: the shipped shell keeps them as built;
// a test shell may widen its page's policy or trust a test certificate.
platform::ShellSettings shell_variant_settings(platform::ShellSettings settings);

}  // namespace mirtolex_console
