import type { Interceptor, Transport } from "@connectrpc/connect";
import { createConnectTransport } from "@connectrpc/connect-web";

import type { FetchFunction } from "./authorized-fetch.ts";

export interface ConnectJsonTransportOptions {
  readonly origin: string;
  readonly fetch: FetchFunction;
  readonly interceptors?: readonly Interceptor[];
}

/** Connect with JSON bodies against one control-plane origin. */
export function createConnectJsonTransport(options: ConnectJsonTransportOptions): Transport {
  return createConnectTransport({
    baseUrl: options.origin,
    useBinaryFormat: false,
    fetch: options.fetch,
    interceptors: [...(options.interceptors ?? [])],
  });
}
