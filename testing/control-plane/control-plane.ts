// A stand-in of the control plane: every service of the cloud API over the Connect
// protocol (JSON, strict), HTTPS on 127.0.0.1 with a test CA, behaviour scripted per test.
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";

import type { DescMethod, DescService } from "@bufbuild/protobuf";
import { Code, ConnectError, type ConnectRouter, type HandlerContext, type ServiceImpl } from "@connectrpc/connect";
import { connectNodeAdapter } from "@connectrpc/connect-node";

import { testCertificates } from "./certificates";
import { handleCors, pageOrigin } from "./cors";
import { dashboardApiServices } from "./schema";

/** Scripted behaviour of some methods of one service; the others answer `unimplemented`. */
export type ServiceScript<S extends DescService> = Partial<ServiceImpl<S>>;

/** One call as the stand-in received it, after decoding. */
export interface RecordedCall {
  /** Full service name, e.g. "mirtolex.run.v1.RunService". */
  readonly service: string;
  /** Method name, e.g. "GetRun". */
  readonly method: string;
  /** The URL as the server received it. */
  readonly url: string;
  readonly requestHeader: Headers;
  readonly request: unknown;
}

export interface ControlPlaneOptions {
  /** Origins allowed by CORS besides the page's own "mzx://localhost". */
  readonly allowedOrigins?: readonly string[];
  /** Whether `calls` keeps what arrives (default true); a stand-in that runs for hours keeps nothing. */
  readonly recordCalls?: boolean;
}

export interface ControlPlane {
  /** "https://127.0.0.1:<port>", without a trailing slash. */
  readonly origin: string;
  /** PEM of the CA that signed the server certificate. */
  readonly caCertificate: string;
  /** Calls received so far, oldest first. */
  readonly calls: readonly RecordedCall[];
  /** Scripts methods of a service, replacing earlier scripts of the same methods. */
  handle<S extends DescService>(service: S, script: ServiceScript<S>): void;
  /** Forgets every script and recorded call. */
  reset(): void;
  close(): Promise<void>;
}

// The page speaks the JSON forms only; a client that sends binary has a fault.
function isJsonContentType(contentType: string | undefined): boolean {
  const type = contentType?.split(";")[0]?.trim().toLowerCase();
  return type === "application/json" || type === "application/connect+json";
}

type AnyHandler = (request: unknown, context: HandlerContext) => unknown;

export async function startControlPlane(options: ControlPlaneOptions = {}): Promise<ControlPlane> {
  const certificates = await testCertificates();
  const scripts = new Map<string, AnyHandler>();
  const calls: RecordedCall[] = [];
  const allowedOrigins = new Set([pageOrigin, ...(options.allowedOrigins ?? [])]);
  const key = (service: DescService, method: DescMethod) => `${service.typeName}/${method.name}`;

  const scripted = (service: DescService, method: DescMethod): AnyHandler => {
    return (
      scripts.get(key(service, method)) ??
      (() => {
        throw new ConnectError(`${service.typeName}/${method.name} is not scripted`, Code.Unimplemented);
      })
    );
  };

  const record = (service: DescService, method: DescMethod, request: unknown, context: HandlerContext) => {
    if (options.recordCalls === false) return;
    calls.push({ service: service.typeName, method: method.name, url: context.url, requestHeader: context.requestHeader, request });
  };

  const routes = (router: ConnectRouter) => {
    for (const service of dashboardApiServices) {
      for (const method of service.methods) {
        if (method.methodKind === "server_streaming") {
          router.rpc(method, async function* (request: unknown, context: HandlerContext) {
            record(service, method, request, context);
            yield* scripted(service, method)(request, context) as AsyncIterable<unknown>;
          } as never);
        } else {
          router.rpc(method, (async (request: unknown, context: HandlerContext) => {
            record(service, method, request, context);
            return scripted(service, method)(request, context);
          }) as never);
        }
      }
    }
  };

  const connect = connectNodeAdapter({
    routes,
    connect: true,
    grpc: false,
    grpcWeb: false,
    requireConnectProtocolHeader: true,
    jsonOptions: { ignoreUnknownFields: false },
  });

  const server: Server = createServer(
    { cert: certificates.serverCertificate, key: certificates.serverKey },
    (req, res) => {
      if (handleCors(req, res, allowedOrigins)) return;
      if (!isJsonContentType(req.headers["content-type"])) {
        res.writeHead(415, { "content-type": "application/json" });
        res.end(JSON.stringify({ code: "unimplemented", message: "the cloud API speaks JSON only" }));
        return;
      }
      connect(req, res);
    },
  );
  // A server a test forgets to close must not keep the run alive.
  server.unref();
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve());
  });
  const { port } = server.address() as AddressInfo;

  return {
    origin: `https://127.0.0.1:${port}`,
    caCertificate: certificates.caCertificate,
    calls,
    handle(service, script) {
      for (const [name, handler] of Object.entries(script)) {
        const method = service.methods.find((m) => m.localName === name);
        if (!method || typeof handler !== "function") throw new Error(`${service.typeName} has no method ${name}`);
        scripts.set(key(service, method), handler as AnyHandler);
      }
    },
    reset() {
      scripts.clear();
      calls.length = 0;
    },
    close() {
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}
