#include "platform/page_script.h"

namespace mirtolex_console::platform {

namespace {

std::string encode(const nlohmann::json& value) {
    return value.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

// The bridge: JSON calls go through the script message handler "mzx" (its reply is a JSON
// text: {"ok":v}, {"bytes":base64} or {"err":text}); calls with a byte body go as a POST to
// the app's own scheme. The key lives only in this closure.
constexpr std::string_view bridge_template = R"JS((() => {
  if (window.__MZX__) return;
  const key = @KEY@;
  const post = window.webkit.messageHandlers.mzx.postMessage.bind(window.webkit.messageHandlers.mzx);
  const listeners = new Map();
  let nextListener = 1;
  const fromBase64 = (text) => {
    const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    return bytes.buffer;
  };
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  async function invokeRaw(name, body, headers) {
    const response = await fetch("mzx://localhost/__mzx/ipc/" + encodeURIComponent(name), {
      method: "POST",
      headers: { ...headers, "x-mzx-key": key },
      body,
    });
    if (!response.ok) throw await response.text();
    const type = response.headers.get("content-type") || "";
    if (type.startsWith("application/json")) return response.json();
    return response.arrayBuffer();
  }
  async function invoke(name, args = {}, options = {}) {
    const headers = (options && options.headers) || {};
    if (isBytes(args)) return invokeRaw(String(name), args, headers);
    const reply = JSON.parse(await post({ key, cmd: String(name), args, headers }));
    if ("err" in reply) throw reply.err;
    if ("bytes" in reply) return fromBase64(reply.bytes);
    return reply.ok;
  }
  async function listen(event, callback) {
    const handler = nextListener++;
    listeners.set(handler, { event, callback });
    const eventId = await invoke("plugin:event|listen", { event, handler });
    return () => {
      listeners.delete(handler);
      return invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
    };
  }
  function deliver(event, payload) {
    for (const [id, entry] of listeners) {
      if (entry.event === event) {
        try { entry.callback({ event, id, payload }); } catch (error) { console.error(error); }
      }
    }
  }
  // Elements marked as window-drag areas move the window, except the controls inside them.
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || event.detail !== 1 || !(event.target instanceof Element)) return;
    const control = "button, a, input, textarea, select, label, [contenteditable], [role=button]";
    if (!event.target.closest("[data-mzx-drag-region]") || event.target.closest(control)) return;
    event.preventDefault();
    invoke("plugin:window|start_dragging").catch(() => {});
  });
  Object.defineProperty(window, "__MZX__", {
    value: Object.freeze({
      desktop: true,
      platform: @PLATFORM@,
      osVersion: @OS_VERSION@,
      invoke,
      listen,
    }),
    enumerable: false,
  });
  Object.defineProperty(window, "__MZX_DELIVER__", { value: deliver, enumerable: false });
})();)JS";

void replace(std::string& text, std::string_view placeholder, const std::string& value) {
    auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string shell_event_script(std::string_view event, const nlohmann::json& payload) {
    return "window.__MZX_DELIVER__ && window.__MZX_DELIVER__(" + encode(std::string(event)) + "," +
           encode(payload) + ");";
}

std::string dom_event_script(std::string_view name, const std::optional<nlohmann::json>& detail) {
    std::string init = detail ? "{detail:" + encode(*detail) + "}" : "{}";
    return "window.dispatchEvent(new CustomEvent(" + encode(std::string(name)) + "," + init + "));";
}

std::string bridge_script(std::string_view key, std::string_view platform,
                          std::string_view os_version) {
    std::string script(bridge_template);
    replace(script, "@KEY@", encode(std::string(key)));
    replace(script, "@PLATFORM@", encode(std::string(platform)));
    replace(script, "@OS_VERSION@", encode(std::string(os_version)));
    return script;
}

}  // namespace mirtolex_console::platform
