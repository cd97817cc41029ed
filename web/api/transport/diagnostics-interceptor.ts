import type { Interceptor } from "@connectrpc/connect";

let installed: Interceptor | null = null;

/**
 * Installs the diagnostics interceptor that every cloud client except the diagnostics
 * service's own carries. It is bound late because the diagnostics client itself depends
 * on this module's transports.
 */
export function installDiagnosticsInterceptor(interceptor: Interceptor | null): void {
  installed = interceptor;
}

/** Forwards to the installed diagnostics interceptor, or passes calls through before one is. */
export const diagnosticsInterceptor: Interceptor = (next) => (request) =>
  installed ? installed(next)(request) : next(request);
