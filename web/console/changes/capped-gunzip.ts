// Gzip inflation that never holds much more than its cap: the input goes in small pieces and the
// output is counted as it arrives, so a small bomb stops within one piece of the limit.
import { Gunzip } from "fflate";

/** At most ~1,032 output bytes per input byte: one piece inflates to at most about 8 MiB. */
export const GUNZIP_INPUT_PIECE_BYTES = 8 * 1024;

export type GunzipOutcome =
  | { readonly ok: true; readonly bytes: Uint8Array }
  | { readonly ok: false; readonly reason: "corrupt" | "too-large"; readonly inflatedBytes: number };

export function gunzipCapped(input: Uint8Array, capBytes: number): GunzipOutcome {
  const chunks: Uint8Array[] = [];
  let total = 0;
  let overCap = false;
  let ended = false;
  const stream = new Gunzip((chunk, final) => {
    total += chunk.length;
    if (total > capBytes) overCap = true;
    else chunks.push(chunk);
    if (final) ended = true;
  });
  try {
    for (let offset = 0; offset < input.length && !overCap; offset += GUNZIP_INPUT_PIECE_BYTES) {
      const end = Math.min(offset + GUNZIP_INPUT_PIECE_BYTES, input.length);
      stream.push(input.subarray(offset, end), end === input.length);
    }
  } catch {
    return { ok: false, reason: "corrupt", inflatedBytes: total };
  }
  if (overCap) return { ok: false, reason: "too-large", inflatedBytes: total };
  if (!ended) return { ok: false, reason: "corrupt", inflatedBytes: total };
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return { ok: true, bytes };
}
