#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge_protocol.h"
#include "headless_app.h"
#include "platform/shell.h"

namespace mirtolex_console::bridge_host {

// The page's bridge over HTTP on 127.0.0.1, for a test that drives the page in another browser.
// Every request carries the bearer token; the page's own calls carry the launch key besides,
// as they do in the shell. Everything here runs on the main thread.
//
//   GET  /bridge/page-script         the shell's bridge script for this launch
//   POST /bridge/message             one script message (the JSON call), answered with its reply
//   POST /__mzx/ipc/<command>        a call with a byte body, answered as the shell answers it
//   GET  /bridge/events?after=<n>    the page's script lines after n: {"events":[{seq,script}]},
//                                    waiting a while for the next when there is none yet
//   GET  /bridge/network             the test network route: {"proxy","hosts"} or null
//   POST /control/emit               {"event","payload"}: an event the shell emits to the page
//   POST /control/menu               {"id"}: chooses an item of the application menu
class BridgeServer {
  public:
    struct Setup {
        platform::InvokeHandler handler;
        std::string launch_key;
        std::string page_script;
        nlohmann::json network;
    };

    static std::expected<std::unique_ptr<BridgeServer>, std::string> start(Setup setup,
                                                                           HeadlessApp& app);
    ~BridgeServer();
    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }

    // A line the shell would have run in its page; answers the waiting event polls.
    void push_script(std::string script);

  private:
    struct Pending;
    struct Poll;

    BridgeServer(Setup setup, HeadlessApp& app);
    static void on_request(SoupServer*, SoupServerMessage* message, const char* path,
                           GHashTable* query, gpointer self);
    void serve(SoupServerMessage* message, std::string_view path, GHashTable* query);
    void serve_message(SoupServerMessage* message);
    void serve_ipc(SoupServerMessage* message, std::string_view path);
    void serve_events(SoupServerMessage* message, GHashTable* query);
    void serve_control(SoupServerMessage* message, std::string_view path);
    void call(SoupServerMessage* message, invoke::InvokeRequest request, bool byte_reply_form);
    void answer_polls();

    Setup setup_;
    HeadlessApp& app_;
    std::string token_;
    SoupServer* server_ = nullptr;
    std::uint16_t port_ = 0;
    ScriptLog log_;
    std::vector<std::shared_ptr<Poll>> polls_;
};

}  // namespace mirtolex_console::bridge_host
