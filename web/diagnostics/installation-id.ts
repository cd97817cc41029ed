import type { DiagnosticsStorage } from "./diagnostics-storage.ts";

export const INSTALLATION_ID_KEY = "mirtolex.diagnostics.installation.v1";

/** The installation id, read once and cached; a fresh one is written the first time. */
export function installationIdSource(storage: DiagnosticsStorage, freshId: () => string): () => Promise<string> {
  let cached: Promise<string> | null = null;
  const resolve = async () => {
    const stored = await storage.getItem(INSTALLATION_ID_KEY).catch(() => null);
    if (typeof stored === "string" && stored) return stored;
    const id = freshId();
    await storage.setItem(INSTALLATION_ID_KEY, id).catch(() => undefined);
    return id;
  };
  return () => (cached ??= resolve());
}
