// Where the diagnostics client finds its own transport; the page's clients register it once they
// are built, which is after the client itself.

import type { Transport } from "@connectrpc/connect";

let factory: (() => Transport) | null = null;

export function setDiagnosticsTransport(next: () => Transport): void {
  factory = next;
}

/** The registered transport, or null while none is. */
export function diagnosticsTransport(): Transport | null {
  return factory ? factory() : null;
}
