/*
 * Hands the settings back unchanged, so this variant adjusts nothing.
 */
#include "shell_variant.h"

namespace mirtolex_console {

platform::ShellSettings shell_variant_settings(platform::ShellSettings settings) {
    return settings;
}

}  // namespace mirtolex_console
