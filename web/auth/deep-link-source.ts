import type { ShellBridge } from "../frame/shell-bridge.ts";
import type { DeepLinkSource } from "./app-session.ts";

export const DEEP_LINK_EVENT = "deep-link://new-url";

function shell(): ShellBridge {
  const bridge = globalThis.window?.__MZX__;
  if (!bridge) throw new Error("The desktop shell is not available.");
  return bridge;
}

const asList = (value: unknown): readonly unknown[] | null => (Array.isArray(value) ? value : null);

/** The shell hands listeners an event record whose payload is the list of URL texts; anything
 * else that arrives is read as leniently as it safely can be. */
function urlsOfEvent(event: unknown): readonly unknown[] | null {
  if (Array.isArray(event)) return event;
  if (typeof event !== "object" || event === null) return null;
  return asList((event as { payload?: unknown }).payload);
}

/** Deep links through the shell's deep-link plug-in. */
export const shellDeepLinks: DeepLinkSource = {
  async listen(callback) {
    return shell().listen(DEEP_LINK_EVENT, (event) => {
      const urls = urlsOfEvent(event);
      if (urls) callback(urls);
    });
  },
  async current() {
    return asList(await shell().invoke("plugin:deep-link|get_current"));
  },
};
