// A stand-in for presigned object-storage uploads: an HTTPS server on 127.0.0.1 with the test
// CA that records every PUT (path, headers, bytes) and answers each path as scripted.
import type { IncomingHttpHeaders } from "node:http";
import { createServer } from "node:https";
import type { AddressInfo } from "node:net";

import { testCertificates } from "../control-plane/certificates";

export interface RecordedPut {
  readonly path: string;
  readonly headers: IncomingHttpHeaders;
  readonly body: Buffer;
}

export interface RecordingStore {
  readonly origin: string;
  readonly caCertificate: string;
  readonly puts: readonly RecordedPut[];
  /** The status later PUTs to `path` get (200 by default); "hang" never answers. */
  answer(path: string, status: number | "hang"): void;
  reset(): void;
  close(): Promise<void>;
}

export async function startRecordingStore(): Promise<RecordingStore> {
  const { caCertificate, serverCertificate, serverKey } = await testCertificates();
  const puts: RecordedPut[] = [];
  const answers = new Map<string, number | "hang">();
  const server = createServer({ cert: serverCertificate, key: serverKey }, (request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      const path = request.url ?? "/";
      if (request.method !== "PUT") {
        response.writeHead(405).end();
        return;
      }
      puts.push({ path, headers: request.headers, body: Buffer.concat(chunks) });
      const answer = answers.get(path) ?? 200;
      if (answer === "hang") return;
      response.writeHead(answer, { "content-length": "0" }).end();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `https://127.0.0.1:${port}`,
    caCertificate,
    puts,
    answer: (path, status) => void answers.set(path, status),
    reset: () => {
      puts.length = 0;
      answers.clear();
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
