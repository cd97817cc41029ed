// Whether the user asked for reduced motion, read from the media query.
const QUERY = "(prefers-reduced-motion: reduce)";

function media(): MediaQueryList | null {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(QUERY) : null;
}

export function subscribeReducedMotion(listener: () => void): () => void {
  const list = media();
  list?.addEventListener?.("change", listener);
  return () => list?.removeEventListener?.("change", listener);
}

export function prefersReducedMotion(): boolean {
  return media()?.matches ?? false;
}
