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

TEST(MenuBarLabels, UnderscoresOfItemsShowAsWritten) {
    EXPECT_EQ(literal_label("Report a Problem\u2026"), "Report a Problem\u2026");
    EXPECT_EQ(literal_label("a_b__c"), "a__b____c");
    EXPECT_EQ(literal_label(""), "");
}

}  // namespace
}  // namespace mirtolex_console::platform::linux_gtk
