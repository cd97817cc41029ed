// The title of the page the active tab shows, set by the view that knows it (a session's title).

let current: string | null = null;
const listeners = new Set<() => void>();

export const pageTitle = {
  get: (): string | null => current,
  set(title: string | null): void {
    if (title === current) return;
    current = title;
    for (const listener of [...listeners]) listener();
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};
