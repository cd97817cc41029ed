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
