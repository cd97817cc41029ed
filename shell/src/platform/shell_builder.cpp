/*
 * Collects the parts of the shell through chained calls: each method returns the same builder.
 * Apart from the logging initialiser, which runs on the spot so that whatever follows in the chain
 * can already log, nothing takes effect here. Flags and hooks are only stored, moved in where they
 * are callables, for the later run; setting a hook twice keeps the last one.
 */
#include "platform/shell.h"

namespace mirtolex_console::platform {

ShellBuilder& ShellBuilder::single_instance(SecondLaunchCallback on_second_launch) {
    plugins_.single_instance = true;
    plugins_.on_second_launch = std::move(on_second_launch);
    return *this;
}

ShellBuilder& ShellBuilder::logging(const std::function<void()>& init) {
    init();
    return *this;
}

ShellBuilder& ShellBuilder::window_state() {
    plugins_.window_state = true;
    return *this;
}

ShellBuilder& ShellBuilder::deep_links() {
    plugins_.deep_links = true;
    return *this;
}

ShellBuilder& ShellBuilder::os_info() {
    plugins_.os_info = true;
    return *this;
}

ShellBuilder& ShellBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(std::function<InvokeHandler(AppHandle&)> make_handler) {
    make_handler_ = std::move(make_handler);
    return *this;
}

ShellBuilder& ShellBuilder::on_shutdown(std::function<void()> hook) {
    plugins_.on_shutdown = std::move(hook);
    return *this;
}

}  // namespace mirtolex_console::platform
