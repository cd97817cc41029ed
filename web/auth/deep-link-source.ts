import type { DeepLinkSource } from "./app-session.ts";

export const DEEP_LINK_EVENT = "deep-link://new-url";

interface ShellEvents {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): Promise<() => void>;
}

function shell(): ShellEvents {
  const bridge = (globalThis as { __MZX__?: ShellEvents }).__MZX__;
  if (!bridge) throw new Error("The desktop shell is not available.");
  return bridge;
}

const asList = (value: unknown): readonly unknown[] | null => (Array.isArray(value) ? value : null);

/** Deep links through the shell's deep-link plug-in. */
export const shellDeepLinks: DeepLinkSource = {
  async listen(callback) {
    return shell().listen(DEEP_LINK_EVENT, (payload) => {
      const urls = asList(payload);
      if (urls) callback(urls);
    });
  },
  async current() {
    return asList(await shell().invoke("plugin:deep-link|get_current"));
  },
};
