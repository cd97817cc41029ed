// A tiny static server for a built page on 127.0.0.1, sending the policy with HTML documents.

import { readFile } from "node:fs/promises";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { createServer as createTlsServer, type Server as TlsServer } from "node:https";
import { extname, join, normalize, sep } from "node:path";

const types: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".png": "image/png",
};

export interface StaticServer {
  origin: string;
  close(): Promise<void>;
}

export interface ServeOptions {
  /** Files served beside the folder's, by path. */
  extra?: Record<string, { type: string; body: string }>;
  /** Rewrites each HTML document before it is sent. */
  rewriteHtml?: (html: string) => string;
  /** Serves over TLS with this certificate (PEM) instead of plain http. */
  tls?: { cert: string; key: string };
}

/** `policy` may be a function, read per document, when it names origins known only later. */
export async function serveFolder(folder: string, policy: string | (() => string), options: ServeOptions = {}): Promise<StaticServer> {
  const root = normalize(folder + sep);
  const handle = (request: IncomingMessage, response: ServerResponse) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    const extra = options.extra?.[path];
    if (extra) {
      response.writeHead(200, { "content-type": extra.type, "cache-control": "no-store" }).end(extra.body);
      return;
    }
    const file = normalize(join(root, path.endsWith("/") ? `${path}index.html` : path));
    if (!file.startsWith(root)) {
      response.writeHead(404).end();
      return;
    }
    readFile(file).then(
      (body) => {
        const type = types[extname(file)] ?? "application/octet-stream";
        const headers: Record<string, string> = { "content-type": type, "cache-control": "no-store" };
        if (!type.startsWith("text/html")) {
          response.writeHead(200, headers).end(body);
          return;
        }
        headers["content-security-policy"] = typeof policy === "function" ? policy() : policy;
        const html = body.toString("utf8");
        response.writeHead(200, headers).end(options.rewriteHtml ? options.rewriteHtml(html) : html);
      },
      () => response.writeHead(404).end(),
    );
  };
  const server: Server | TlsServer = options.tls ? createTlsServer(options.tls, handle) : createServer(handle);
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return {
    origin: `${options.tls ? "https" : "http"}://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
