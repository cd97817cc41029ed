// A TLS front for the plain-ws sandbox stand-in, with the stand-in's test certificate, so the
// shell reaches the sandbox's public chat host over wss as in production.
import { connect } from "node:net";
import { createServer, type Server, type TLSSocket } from "node:tls";

import { testCertificates } from "../../testing/control-plane/index.ts";

export const SANDBOX_HOST = "us.sandbox.mirtolex.com";

/**
 * `port` is the stand-in's, or picks one by the upgrade request's path, as one public host serves
 * both the chat and the terminal channel; a path it picks none for has its connection closed.
 */
export async function tlsFront(port: number | ((path: string) => number | undefined)): Promise<Server> {
  const { serverCertificate, serverKey } = await testCertificates();
  const pipeTo = (socket: TLSSocket, upstreamPort: number, head: Buffer) => {
    const upstream = connect(upstreamPort, "127.0.0.1");
    upstream.write(head);
    socket.pipe(upstream).pipe(socket);
    upstream.on("error", () => socket.destroy());
    socket.on("error", () => upstream.destroy());
  };
  const server = createServer({ cert: serverCertificate, key: serverKey }, (socket) => {
    if (typeof port === "number") return pipeTo(socket, port, Buffer.alloc(0));
    // Read up to the request line ("GET /terminal?… HTTP/1.1"), then hand the bytes on unchanged.
    let head = Buffer.alloc(0);
    const onData = (chunk: Buffer) => {
      head = Buffer.concat([head, chunk]);
      const end = head.indexOf("\r\n");
      if (end < 0) return;
      socket.off("data", onData);
      socket.pause();
      const path = head.subarray(0, end).toString("latin1").split(" ")[1] ?? "/";
      const upstreamPort = port(path);
      if (upstreamPort === undefined) return socket.destroy();
      pipeTo(socket, upstreamPort, head);
      socket.resume();
    };
    socket.on("data", onData);
    socket.on("error", () => socket.destroy());
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  return server;
}

interface SandboxAddresses<Binding, Token> {
  readonly origin: string;
  attachUrl(runId: string, attachSessionId: string): string;
  mintToken(binding: Binding, lifetimeMs: number): Token;
}

/** The stand-in as the control plane hands it out: its chat address on the public host, over wss. */
export function behindPublicHost<Binding, Token>(sandbox: SandboxAddresses<Binding, Token>, host = SANDBOX_HOST) {
  return {
    attachUrl: (runId: string, attachSessionId: string) => sandbox.attachUrl(runId, attachSessionId).replace(sandbox.origin, `wss://${host}`),
    mintToken: (binding: Binding, lifetimeMs: number) => sandbox.mintToken(binding, lifetimeMs),
  };
}
