#pragma once

#include <functional>
#include <set>
#include <string>

#include "dispatch/dispatcher.h"
#include "platform/app_handle.h"

namespace mirtolex_console::bridge {

// Routes every checked call of the page: plug-in commands against the permission set, then the
// application's commands through the dispatcher. Runs on the main thread.
class BridgeRouter {
  public:
    BridgeRouter(const std::set<std::string, std::less<>>& capability,
                 dispatch::Dispatcher& dispatcher, platform::AppHandle& app)
        : capability_(capability), dispatcher_(dispatcher), app_(app) {}

    void route(dispatch::InvokeRequest request, dispatch::Responder respond);

  private:
    const std::set<std::string, std::less<>>& capability_;
    dispatch::Dispatcher& dispatcher_;
    platform::AppHandle& app_;
};

}  // namespace mirtolex_console::bridge
