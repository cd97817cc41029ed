// A fetch over node:https that trusts the stand-in's CA, streams response bodies (for server
// streams) and honours the caller's abort signal, as the page's own fetch does.
import { request } from "node:https";
import { Readable } from "node:stream";

export function createTrustingFetch(caCertificate: string): typeof fetch {
  return (async (input: string | URL | Request, init: RequestInit = {}) => {
    const url = new URL(typeof input === "string" || input instanceof URL ? input : input.url);
    const headers = Object.fromEntries(new Headers(init.headers));
    const body = init.body == null ? undefined : Buffer.from(await new Response(init.body).arrayBuffer());
    const signal = init.signal ?? undefined;
    signal?.throwIfAborted();
    return new Promise<Response>((resolve, reject) => {
      const outgoing = request(
        url,
        { method: init.method ?? "GET", headers, ca: caCertificate, signal },
        (incoming) => {
          const status = incoming.statusCode ?? 0;
          const responseHeaders = new Headers();
          for (const [name, value] of Object.entries(incoming.headers)) {
            if (value !== undefined) responseHeaders.set(name, Array.isArray(value) ? value.join(", ") : String(value));
          }
          const stream = [204, 205, 304].includes(status)
            ? null
            : (Readable.toWeb(incoming) as unknown as ReadableStream<Uint8Array>);
          resolve(new Response(stream, { status, headers: responseHeaders }));
        },
      );
      outgoing.on("error", (error) => reject(signal?.aborted ? signal.reason : error));
      outgoing.end(body);
    });
  }) as typeof fetch;
}
