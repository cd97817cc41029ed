// Small adjustments that keep libraries within the page's policy without a report for each refusal
// (the policy forbids other origins for fonts, and WebAssembly altogether).

/** Keeps only the page's own `url(…)` entries of a font source list. */
export function ownFontSources(source: string, pageUrl: string): string {
  const page = new URL(pageUrl);
  // By prefix: a custom scheme's URL has no origin of its own ("null").
  const own = `${page.protocol}//${page.host}/`;
  const entries = source.split(/,(?=\s*url\()/);
  const kept = entries.filter((entry) => {
    const url = /url\(\s*["']?([^"')]+)["']?\s*\)/.exec(entry)?.[1];
    if (!url) return true;
    try {
      return new URL(url, page).href.startsWith(own);
    } catch {
      return false;
    }
  });
  return (kept.length ? kept : entries).join(",");
}

let fontFacesFiltered = false;

// The library lists a public CDN after each of its font files; the policy refuses it, and WebKit
// reports a violation for every such source as soon as the face is made, even when the page's own
// file loads. Faces made from a source list keep only the page's own entries.
export function keepOwnFontSources(host: Window & typeof globalThis): void {
  if (fontFacesFiltered || typeof host.FontFace !== "function") return;
  fontFacesFiltered = true;
  const NativeFontFace = host.FontFace;
  const pageUrl = host.location.href;
  host.FontFace = class extends NativeFontFace {
    constructor(family: string, source: string | BufferSource, descriptors?: FontFaceDescriptors) {
      super(family, typeof source === "string" ? ownFontSources(source, pageUrl) : source, descriptors);
    }
  };
}

let webAssemblyRemoved = false;

// The drawing library subsets fonts with WebAssembly modules whose set-up evaluates strings, and
// falls back to whole fonts when that fails. Under the policy every such attempt is refused and
// reported as a violation; without a WebAssembly object the modules stop before either, with the
// same fallback. Nothing on the page may use WebAssembly anyway.
export function removeWebAssembly(host: typeof globalThis): void {
  if (webAssemblyRemoved) return;
  webAssemblyRemoved = true;
  Reflect.deleteProperty(host, "WebAssembly");
}
