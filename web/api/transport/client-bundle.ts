import type { DescService } from "@bufbuild/protobuf";
import { createClient, type Client, type Interceptor, type Transport } from "@connectrpc/connect";

import type { FetchFunction } from "./authorized-fetch.ts";
import { createConnectJsonTransport } from "./connect-json-transport.ts";

export type ServiceTable = Readonly<Record<string, DescService>>;

/** One transport for an origin and a client per service of the table, under the table's keys. */
export type ClientBundle<S extends ServiceTable> = { readonly transport: Transport } & {
  readonly [K in keyof S]: Client<S[K]>;
};

export interface ClientBundleOptions {
  readonly origin: string;
  readonly fetch: FetchFunction;
  readonly interceptors?: readonly Interceptor[];
}

export function createClientBundle<S extends ServiceTable>(services: S, options: ClientBundleOptions): ClientBundle<S> {
  const transport = createConnectJsonTransport(options);
  const clients: Record<string, unknown> = { transport };
  for (const [key, service] of Object.entries(services)) {
    clients[key] = createClient(service, transport);
  }
  return Object.freeze(clients) as ClientBundle<S>;
}
