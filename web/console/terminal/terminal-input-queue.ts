import { utf8Bytes } from "./terminal-bytes.ts";

export const INPUT_QUEUE_LIMIT = 65_536;

const decoder = new TextDecoder();

/** The newest `limit` bytes of a text, cut forward to the first byte that starts a character. */
function tailBytes(text: string, limit: number): string {
  const bytes = utf8Bytes(text);
  let start = bytes.length - limit;
  while (start < bytes.length && ((bytes[start] ?? 0) & 0xc0) === 0x80) start += 1;
  return decoder.decode(bytes.subarray(start));
}

/** Texts typed while the shell is not open: the newest 64 KiB of them, in order. */
export class TerminalInputQueue {
  #texts: { text: string; size: number }[] = [];
  #size = 0;

  get size(): number {
    return this.#size;
  }

  get length(): number {
    return this.#texts.length;
  }

  append(text: string): void {
    const size = utf8Bytes(text).length;
    this.#texts.push({ text, size });
    this.#size += size;
    while (this.#size > INPUT_QUEUE_LIMIT && this.#texts.length > 1) {
      this.#size -= this.#texts.shift()?.size ?? 0;
    }
    const only = this.#texts[0];
    if (this.#size > INPUT_QUEUE_LIMIT && only) {
      const kept = tailBytes(only.text, INPUT_QUEUE_LIMIT);
      const keptSize = utf8Bytes(kept).length;
      this.#texts = [{ text: kept, size: keptSize }];
      this.#size = keptSize;
    }
  }

  /** Takes every queued text, oldest first. */
  drain(): string[] {
    const texts = this.#texts.map((entry) => entry.text);
    this.clear();
    return texts;
  }

  clear(): void {
    this.#texts = [];
    this.#size = 0;
  }
}
