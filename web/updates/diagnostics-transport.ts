// Where the diagnostics client finds its own transport; the page's clients register it once they
// are built, which is after the client itself.

import type { Transport } from "@connectrpc/connect";

type TransportFactory = () => Transport | null | undefined;

let factory: TransportFactory | null = null;

export function setDiagnosticsTransport(next: TransportFactory | null): void {
  factory = next;
}

/** The registered transport, or null while none is registered or it cannot be made. */
export function diagnosticsTransport(): Transport | null {
  try {
    return factory?.() ?? null;
  } catch {
    return null;
  }
}
