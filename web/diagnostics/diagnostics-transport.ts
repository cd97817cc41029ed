import type { Transport } from "@connectrpc/connect";

type TransportFactory = () => Transport | null | undefined;

let factory: TransportFactory | null = null;

/** Registers where the diagnostics service's transport comes from; the API clients call it once. */
export function setDiagnosticsTransport(next: TransportFactory | null): void {
  factory = next;
}

/** The registered transport, or null while none is registered or it cannot be made. */
export function registeredDiagnosticsTransport(): Transport | null {
  try {
    return factory?.() ?? null;
  } catch {
    return null;
  }
}
