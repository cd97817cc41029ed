// What the sandbox stand-ins of both channels share: the loopback endpoint that upgrades to a
// WebSocket (refusing foreign origins and, when told, the next upgrade), and a sender that can
// hold a frame back while later frames queue behind it.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { Duplex } from "node:stream";

import { WebSocket, type RawData, type WebSocketServer } from "ws";

export interface SandboxEndpoint {
  /** "ws://127.0.0.1:<port>". */
  readonly origin: string;
  /** Answers the next upgrade with this HTTP status instead. */
  refuseNextUpgrade(status: number): void;
  /** Answers every upgrade with this HTTP status until called without one. */
  refuseUpgrades(status: number | undefined): void;
  close(): Promise<void>;
}

export async function listenForUpgrades(wss: WebSocketServer, allowedOrigins: readonly string[] | undefined): Promise<SandboxEndpoint> {
  let refuseUpgrade: number | undefined;
  let refuseEvery: number | undefined;
  const server: Server = createServer((_, response) => response.writeHead(426).end());
  server.on("upgrade", (request: IncomingMessage, socket: Duplex, headBytes: Buffer) => {
    const origin = request.headers.origin;
    const originRefused = origin !== undefined && allowedOrigins !== undefined && !allowedOrigins.includes(origin);
    const status = originRefused ? 403 : (refuseUpgrade ?? refuseEvery);
    refuseUpgrade = undefined;
    if (status !== undefined) {
      socket.end(`HTTP/1.1 ${status} Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      return;
    }
    wss.handleUpgrade(request, socket, headBytes, (ws) => wss.emit("connection", ws, request));
  });
  server.unref();
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `ws://127.0.0.1:${(server.address() as AddressInfo).port}`,
    refuseNextUpgrade(status) {
      refuseUpgrade = status;
    },
    refuseUpgrades(status) {
      refuseEvery = status;
    },
    close: () =>
      new Promise<void>((resolve) => {
        for (const client of wss.clients) client.terminate();
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

/** Sends to a socket; `delayNext` holds the next frame, and a socket never reorders. */
export function heldSender() {
  let nextDelayMs = 0;
  const held = new WeakMap<WebSocket, Promise<void>>();
  return {
    delayNext(ms: number) {
      nextDelayMs = ms;
    },
    send(socket: WebSocket | undefined, data: string | Buffer) {
      if (!socket) return;
      const delay = nextDelayMs;
      nextDelayMs = 0;
      const send = () => {
        if (socket.readyState === WebSocket.OPEN) socket.send(data);
      };
      const before = held.get(socket);
      if (!before && delay === 0) return send();
      const wait = () => (delay > 0 ? new Promise<void>((resolve) => setTimeout(resolve, delay)) : undefined);
      held.set(socket, (before ?? Promise.resolve()).then(wait).then(send));
    },
  };
}

/** One JSON object from a client's message, or undefined for anything else. */
export function parseFrame(data: RawData): Record<string, unknown> | undefined {
  try {
    const value = JSON.parse(data.toString()) as unknown;
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
  } catch {
    return undefined;
  }
}
