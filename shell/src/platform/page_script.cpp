/*
 * Builds the JavaScript that links the page to the shell. `bridge_script` fills the template that
 * installs `window.__MZX__` for calls out of the page and `__MZX_DELIVER__` for events into it;
 * `shell_event_script` produces calls to the latter, and `dom_event_script` raises ordinary DOM
 * events instead. In the page, `invoke` copies JSON arguments through `sendable` and posts them
 * with the key, while byte bodies go through `fetch` with the key in a header. `listen` keeps
 * callbacks in a table in the page and tells the shell about each by its number.
 */
#include "platform/page_script.h"

namespace mirtolex_console::platform {

namespace {

std::string encode(const nlohmann::json& value) {
    return value.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

// The bridge: JSON calls go through the script message handler "mzx" as one JSON text (its
// reply is a JSON text too: {"ok":v}, {"bytes":base64} or {"err":text}); calls with a byte body
// go as a POST to the app's own scheme. The key lives only in this closure, and every global
// the bridge uses is taken when it is installed, before any page script can wrap one.
constexpr std::string_view bridge_template = R"JS((() => {
  if (window.__MZX__) return;
  const key = @KEY@;
  const { apply } = Reflect;
  const { defineProperty, freeze, getOwnPropertyDescriptor, getPrototypeOf, hasOwn } = Object;
  const ownKeys = Object.keys;
  const objectPrototype = Object.prototype;
  const { isArray } = Array;
  const { parse: parseJson, stringify } = JSON;
  const { isView } = ArrayBuffer;
  const NativeUint8Array = Uint8Array;
  const NativeString = String;
  const encodeName = encodeURIComponent;
  const decodeBase64 = atob;
  const nativeFetch = fetch;
  const getter = (prototype, name) => getOwnPropertyDescriptor(prototype, name).get;
  const bufferLength = getter(ArrayBuffer.prototype, "byteLength");
  const bufferOf = getter(getPrototypeOf(Uint8Array.prototype), "buffer");
  const nodeType = getter(Node.prototype, "nodeType");
  const tagName = getter(Element.prototype, "tagName");
  const responseOk = getter(Response.prototype, "ok");
  const responseHeaders = getter(Response.prototype, "headers");
  const responseText = Response.prototype.text;
  const responseBytes = Response.prototype.arrayBuffer;
  const headerValue = Headers.prototype.get;
  const startsWith = NativeString.prototype.startsWith;
  const charCodeAt = NativeString.prototype.charCodeAt;
  const closest = Element.prototype.closest;
  const preventDefault = Event.prototype.preventDefault;
  const handler = window.webkit.messageHandlers.mzx;
  const post = handler.postMessage.bind(handler);

  const fromBase64 = (text) => {
    const binary = apply(decodeBase64, window, [text]);
    const bytes = new NativeUint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = apply(charCodeAt, binary, [i]);
    return apply(bufferOf, bytes, []);
  };
  const is = (read, value) => {
    try {
      apply(read, value, []);
      return true;
    } catch {
      return false;
    }
  };
  const isBytes = (value) => isView(value) || is(bufferLength, value);

  // Arguments cross as JSON: a value JSON cannot carry is refused here, so no call is lost
  // on the way and none waits for ever.
  const maxDepth = 256;
  class Refusal {
    constructor(what) {
      this.what = what;
    }
  }
  function sendable(value, depth, ancestors) {
    switch (typeof value) {
      case "function":
        throw new Refusal("a function");
      case "symbol":
        throw new Refusal("a symbol");
      case "bigint":
        throw new Refusal("a big integer");
      case "object":
        break;
      default:
        return value;
    }
    if (value === null) return null;
    if (depth >= maxDepth) throw new Refusal("values nested more than " + maxDepth + " levels deep");
    for (let i = 0; i < depth; i++) {
      if (ancestors[i] === value) throw new Refusal("a circular reference");
    }
    if (typeof value.toJSON === "function") return sendable(value.toJSON(""), depth + 1, ancestors);
    ancestors[depth] = value;
    if (isArray(value)) {
      const copy = [];
      for (let i = 0; i < value.length; i++) {
        const item = sendable(value[i], depth + 1, ancestors);
        copy[i] = item === undefined ? null : item;
      }
      return copy;
    }
    if (is(nodeType, value)) throw new Refusal("a DOM node");
    const prototype = getPrototypeOf(value);
    if (prototype !== objectPrototype && prototype !== null) {
      throw new Refusal("an object that is not plain data");
    }
    const copy = { __proto__: null };
    const names = ownKeys(value);
    for (let i = 0; i < names.length; i++) {
      const item = sendable(value[names[i]], depth + 1, ancestors);
      if (item !== undefined) copy[names[i]] = item;
    }
    return copy;
  }
  const refusal = (name, error) =>
    "Command " + name + " was not sent: its arguments hold " +
    (error instanceof Refusal ? error.what : "a value that could not be read") + ".";
  function textHeaders(headers) {
    const copy = { __proto__: null };
    if (headers === null || typeof headers !== "object") return copy;
    const names = ownKeys(headers);
    for (let i = 0; i < names.length; i++) {
      const value = headers[names[i]];
      if (typeof value === "string") copy[names[i]] = value;
    }
    return copy;
  }

  async function invokeRaw(name, body, headers) {
    headers["x-mzx-key"] = key;
    const url = "mzx://localhost/__mzx/ipc/" + encodeName(name);
    const response = await apply(nativeFetch, window, [url, { __proto__: null, method: "POST", headers, body }]);
    if (!apply(responseOk, response, [])) throw await apply(responseText, response, []);
    const type = apply(headerValue, apply(responseHeaders, response, []), ["content-type"]) || "";
    if (apply(startsWith, type, ["application/json"])) {
      return parseJson(await apply(responseText, response, []));
    }
    return apply(responseBytes, response, []);
  }
  async function invoke(name, args = {}, options = {}) {
    name = NativeString(name);
    let headers;
    let call;
    try {
      headers = textHeaders(options && options.headers);
      if (!isBytes(args)) {
        call = stringify({ __proto__: null, key, cmd: name, args: sendable(args, 0, []), headers });
      }
    } catch (error) {
      throw refusal(name, error);
    }
    if (call === undefined) return invokeRaw(name, args, headers);
    const reply = parseJson(await post(call));
    if (hasOwn(reply, "err")) throw reply.err;
    if (hasOwn(reply, "bytes")) return fromBase64(reply.bytes);
    return reply.ok;
  }

  const listeners = { __proto__: null };
  let nextListener = 1;
  async function listen(event, callback) {
    const id = nextListener++;
    listeners[id] = { event, callback };
    const eventId = await invoke("plugin:event|listen", { event, handler: id });
    return () => {
      delete listeners[id];
      return invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
    };
  }
  function deliver(event, payload) {
    const ids = ownKeys(listeners);
    for (let i = 0; i < ids.length; i++) {
      const entry = listeners[ids[i]];
      if (entry && entry.event === event) {
        try { entry.callback({ event, id: +ids[i], payload }); } catch (error) { console.error(error); }
      }
    }
  }
  // Elements marked as window-drag areas move the window, except the controls inside them.
  const control = "button, a, input, textarea, select, label, [contenteditable], [role=button]";
  document.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (event.button !== 0 || event.detail !== 1 || !is(tagName, target)) return;
    if (!apply(closest, target, ["[data-mzx-drag-region]"])) return;
    if (apply(closest, target, [control])) return;
    apply(preventDefault, event, []);
    invoke("plugin:window|start_dragging").catch(() => {});
  });
  defineProperty(window, "__MZX__", {
    value: freeze({
      desktop: true,
      platform: @PLATFORM@,
      osVersion: @OS_VERSION@,
      invoke,
      listen,
    }),
    enumerable: false,
  });
  defineProperty(window, "__MZX_DELIVER__", { value: deliver, enumerable: false });
})();)JS";

// Fills the first occurrence only, which is enough because each placeholder stands once in the
// template. A placeholder that is not found leaves the script unchanged and raises no error, so
// renaming one means changing both the template and `bridge_script`.
void replace(std::string& text, std::string_view placeholder, const std::string& value) {
    auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

// The event "tick" with payload `{"n":1}` gives `window.__MZX_DELIVER__ &&
// window.__MZX_DELIVER__("tick",{"n":1});`. The guard makes the script do nothing in a page where
// the bridge is not installed, so such an event is dropped, not queued. In the page, `deliver`
// walks a snapshot of the listener numbers and looks each one up again, so a callback may remove
// other listeners meanwhile. An exception in one callback is logged and the rest still run.
std::string shell_event_script(std::string_view event, const nlohmann::json& payload) {
    return "window.__MZX_DELIVER__ && window.__MZX_DELIVER__(" + encode(std::string(event)) + "," +
           encode(payload) + ");";
}

std::string dom_event_script(std::string_view name, const std::optional<nlohmann::json>& detail) {
    // Without a detail the init object stays empty and the page reads `event.detail` as null, the
    // same as for a detail that is JSON null.
    std::string init = detail ? "{detail:" + encode(*detail) + "}" : "{}";
    return "window.dispatchEvent(new CustomEvent(" + encode(std::string(name)) + "," + init + "));";
}

// The script must run before the page's own scripts, since it captures the built-in functions it
// relies on, and after the message handler "mzx" is registered, since it binds `postMessage` at
// once and would throw before defining anything. A second run in the same page returns at its
// first line, so the first key stays in force. Both globals are defined without `writable` or
// `configurable`, so page code cannot reassign or delete them.
std::string bridge_script(std::string_view key, std::string_view platform,
                          std::string_view os_version) {
    // The template is constant, so each call fills its own copy. In the installed script
    // `sendable` follows `JSON.stringify` for undefined: `{a: undefined, b: [undefined, 1]}` is
    // sent as `{"b":[null,1]}`. It throws where a value would be lost or altered, as with
    // functions, DOM nodes or class instances, and the caller's promise then rejects with a text
    // naming the command. Values without a prototype are used for the copies, so a `toJSON` added
    // to `Object.prototype` cannot change what is sent.
    std::string script(bridge_template);
    // The placeholders stand without quotes in the template because `encode` supplies them: the
    // value abc yields `const key = "abc";`. Each replacement searches from the start of the
    // script, so a value must not contain a placeholder that is filled after it.
    replace(script, "@KEY@", encode(std::string(key)));
    replace(script, "@PLATFORM@", encode(std::string(platform)));
    replace(script, "@OS_VERSION@", encode(std::string(os_version)));
    return script;
}

}  // namespace mirtolex_console::platform
