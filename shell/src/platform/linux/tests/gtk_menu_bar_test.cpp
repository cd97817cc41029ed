/*
 * Pins down how menu labels are marked for GTK, where a single underscore makes the next character
 * an access key and a doubled one shows as one underscore. Tables drive `with_access_keys` and
 * `is_access_key` row by row, and `literal_label` is checked on strings that must gain no access
 * key.
 */
#include "platform/linux/gtk_menu_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirtolex_console::platform::linux_gtk {
namespace {

TEST(MenuBarLabels, EachTitleTakesTheFirstLetterNoEarlierTitleTook) {
    struct Case {
        std::vector<std::string> titles;
        std::vector<std::string> labels;
    };
    // Letters are compared without case: in the second row "File" takes f and "Find" takes i, so
    // "fine" is left with n. In the third row "G" and "g" get no mark, because "Go" has already
    // taken their one letter.
    const std::vector<Case> cases = {
        {{"Mirtolex Console", "File", "Edit", "View", "Window", "Help", "Developer"},
         {"_Mirtolex Console", "_File", "_Edit", "_View", "_Window", "_Help", "_Developer"}},
        {{"File", "Find", "fine"}, {"_File", "F_ind", "fi_ne"}},
        {{"Go", "G", "g"}, {"_Go", "G", "g"}},
        {{"\u2026More", "2 Tabs"}, {"\u2026_More", "_2 Tabs"}},
        {{"snake_case", "_x"}, {"_snake__case", "___x"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(with_access_keys(c.titles), c.labels);
}

TEST(MenuBarKeys, AccessKeysAreAltWithALetterOrDigitAlone) {
    struct Case {
        guint key;
        int modifiers;
        bool access;
    };
    // Shift or Control held with Alt rules a key out, and so does a key that is not an ASCII
    // letter or digit, such as ö.
    const std::vector<Case> cases = {
        {GDK_KEY_f, GDK_MOD1_MASK, true},
        {GDK_KEY_7, GDK_MOD1_MASK, true},
        {GDK_KEY_f, GDK_MOD1_MASK | GDK_MOD2_MASK, true},  // Num Lock on
        {GDK_KEY_f, 0, false},
        {GDK_KEY_F, GDK_MOD1_MASK | GDK_SHIFT_MASK, false},
        {GDK_KEY_f, GDK_MOD1_MASK | GDK_CONTROL_MASK, false},
        {GDK_KEY_F10, GDK_MOD1_MASK, false},
        {GDK_KEY_odiaeresis, GDK_MOD1_MASK, false},
        {GDK_KEY_space, GDK_MOD1_MASK, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_access_key(c.key, static_cast<GdkModifierType>(c.modifiers)), c.access)
            << gdk_keyval_name(c.key) << " " << c.modifiers;
    }
}

TEST(MenuBarLabels, UnderscoresOfItemsShowAsWritten) {
    EXPECT_EQ(literal_label("Report a Problem\u2026"), "Report a Problem\u2026");
    EXPECT_EQ(literal_label("a_b__c"), "a__b____c");
    EXPECT_EQ(literal_label(""), "");
}

}  // namespace
}  // namespace mirtolex_console::platform::linux_gtk
