// The bare page's side of the stream: a loopback WebSocket that, on each "go", sends the same
// chunks the benchmark's agent streams, on the same schedule, then an empty message.
import type { AddressInfo } from "node:net";

import { WebSocketServer } from "ws";

import { streamingScript } from "./transcript-inputs.ts";

export interface BareStream {
  readonly port: number;
  close(): Promise<void>;
}

export async function startBareStream(chunks: number, intervalMs = 5): Promise<BareStream> {
  const script = streamingScript(chunks, intervalMs);
  const server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
  await new Promise<void>((done) => server.once("listening", () => done()));
  server.on("connection", (socket) => {
    socket.on("message", async () => {
      const start = performance.now();
      for (const [index, text] of script.chunks.entries()) {
        // Late chunks do not bunch up the rest.
        const wait = start + index * script.intervalMs - performance.now();
        if (wait > 0) await new Promise((done) => setTimeout(done, wait));
        socket.send(text);
      }
      socket.send("");
    });
  });
  return {
    port: (server.address() as AddressInfo).port,
    close: () => new Promise((done) => server.close(() => done())),
  };
}
