// A TLS front for the plain-ws sandbox stand-in, with the stand-in's test certificate, so the
// shell reaches the sandbox's public chat host over wss as in production.
import { connect } from "node:net";
import { createServer, type Server } from "node:tls";

import { testCertificates } from "../../testing/control-plane/index.ts";

export const SANDBOX_HOST = "us.sandbox.mirtolex.com";

export async function tlsFront(port: number): Promise<Server> {
  const { serverCertificate, serverKey } = await testCertificates();
  const server = createServer({ cert: serverCertificate, key: serverKey }, (socket) => {
    const upstream = connect(port, "127.0.0.1");
    socket.pipe(upstream).pipe(socket);
    upstream.on("error", () => socket.destroy());
    socket.on("error", () => upstream.destroy());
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
export function behindPublicHost<Binding, Token>(sandbox: SandboxAddresses<Binding, Token>) {
  return {
    attachUrl: (runId: string, attachSessionId: string) => sandbox.attachUrl(runId, attachSessionId).replace(sandbox.origin, `wss://${SANDBOX_HOST}`),
    mintToken: (binding: Binding, lifetimeMs: number) => sandbox.mintToken(binding, lifetimeMs),
  };
}
