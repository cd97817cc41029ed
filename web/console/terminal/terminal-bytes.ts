// Base64 of bytes for the terminal channel, through the engine's own codec where it has one.

interface Base64Uint8Array {
  fromBase64?(text: string, options?: { lastChunkHandling?: "strict" }): Uint8Array;
}

interface Base64Bytes {
  toBase64?(): string;
}

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;
// The engine's decoder skips these; the channel's base64 carries none.
const WHITESPACE = /[\t\n\f\r ]/;
const encoder = new TextEncoder();

export function utf8Bytes(text: string): Uint8Array {
  return encoder.encode(text);
}

export function bytesToBase64(bytes: Uint8Array): string {
  const native = (bytes as Base64Bytes).toBase64;
  if (typeof native === "function") return native.call(bytes);
  let binary = "";
  const chunk = 0x8000;
  for (let start = 0; start < bytes.length; start += chunk) {
    binary += String.fromCharCode(...bytes.subarray(start, start + chunk));
  }
  return btoa(binary);
}

/** The bytes of a base64 text, or undefined when it is not valid base64. */
export function base64ToBytes(text: string): Uint8Array | undefined {
  const native = (Uint8Array as unknown as Base64Uint8Array).fromBase64;
  // The pattern costs more than decoding; the engine's strict decoder checks as much.
  if (typeof native === "function") {
    if (WHITESPACE.test(text)) return undefined;
    try {
      return native(text, { lastChunkHandling: "strict" });
    } catch {
      return undefined;
    }
  }
  if (!BASE64.test(text)) return undefined;
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}
