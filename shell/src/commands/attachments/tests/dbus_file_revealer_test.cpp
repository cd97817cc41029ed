/*
 * Runs the revealer against a private message bus, once with a fake file manager that records what
 * it is asked and once with none. The bus is declared first in each test, so it is destroyed last,
 * after its clients.
 */
#include "platform/linux/dbus_file_revealer.h"

#include <gtest/gtest.h>

#include "support/fake_file_manager.h"

namespace mirtolex_console::platform {
namespace {

using testing_support::FakeFileManager;
using testing_support::PrivateBus;

TEST(DbusFileRevealer, AsksTheFileManagerToShowTheFileByUri) {
    PrivateBus bus;
    FakeFileManager manager(bus.address());
    DbusFileRevealer revealer(bus.address());
    ASSERT_TRUE(revealer.reveal("/tmp/Downloads/report (2).pdf"));
    ASSERT_TRUE(revealer.reveal("/tmp/Downloads/naïve#1.txt"));
    // The space, the "#" and the two UTF-8 bytes of "ï" are escaped, while parentheses stay. A
    // bare "#" would start a URI fragment and cut the name.
    EXPECT_EQ(manager.calls(), (std::vector<std::vector<std::string>>{
                                   {"file:///tmp/Downloads/report%20(2).pdf"},
                                   {"file:///tmp/Downloads/na%C3%AFve%231.txt"}}));
}

TEST(DbusFileRevealer, FailsWhenNoFileManagerIsOnTheBus) {
    PrivateBus bus;
    DbusFileRevealer revealer(bus.address());
    const auto shown = revealer.reveal("/tmp/report.pdf");
    ASSERT_FALSE(shown.has_value());
    // The error has to name the service that could not be reached.
    EXPECT_NE(shown.error().find("org.freedesktop.FileManager1"), std::string::npos)
        << shown.error();

    DbusFileRevealer unreachable("unix:path=/nonexistent/bus");
    EXPECT_FALSE(unreachable.reveal("/tmp/report.pdf").has_value());
}

}  // namespace
}  // namespace mirtolex_console::platform
