// 32-bit FNV-1a over UTF-16 code units, written in base 36: the page's cache keys and fingerprints.
const OFFSET_BASIS = 2166136261;
const PRIME = 16777619;

export function fnv1a(text: string): string {
  let hash = OFFSET_BASIS;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, PRIME);
  }
  return (hash >>> 0).toString(36);
}

/** "{name}:{digest}:{length}", the key the diff renderer caches a parsed text under. */
export function textCacheKey(name: string, text: string): string {
  return `${name}:${fnv1a(text)}:${text.length}`;
}
