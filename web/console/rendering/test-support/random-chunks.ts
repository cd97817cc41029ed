// Text cut into pieces of 1 to `largest` characters, the same pieces for the same seed.
export function randomChunks(text: string, seed: number, largest: number): string[] {
  let state = seed;
  const next = () => (state = (state * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  const chunks: string[] = [];
  for (let at = 0; at < text.length; ) {
    const size = 1 + Math.floor(next() * largest);
    chunks.push(text.slice(at, at + size));
    at += size;
  }
  return chunks;
}
