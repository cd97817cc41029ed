// Loopback stand-ins for the crash-reporting and analytics services: HTTPS servers with the test
// CA's certificate that record every request and decode the bodies as the browser SDKs send
// them (crash envelopes; analytics JSON, gzip or base64 form bodies).
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { gunzipSync } from "node:zlib";

import { testCertificates } from "../control-plane/certificates.ts";

export interface RecordedRequest {
  readonly method: string;
  readonly path: string;
  readonly query: Readonly<Record<string, string>>;
  readonly headers: Readonly<Record<string, string | string[] | undefined>>;
  /** The body as received, in UTF-8 (gzip bodies decompressed). */
  readonly text: string;
}

export interface EnvelopeItem {
  readonly header: Record<string, unknown>;
  readonly payload: unknown;
}

export interface CrashEnvelope {
  readonly header: Record<string, unknown>;
  readonly items: readonly EnvelopeItem[];
}

export interface AnalyticsEvent {
  readonly event: string;
  readonly distinct_id?: string;
  readonly properties: Record<string, unknown>;
  readonly [key: string]: unknown;
}

/** How a collector answers: as the service would, with a refusal, or never. */
export type CollectorMode = "accept" | "refuse" | "hang";

export interface Collector {
  readonly port: number;
  readonly requests: RecordedRequest[];
  mode: CollectorMode;
}

export interface TelemetryCollectors {
  readonly crash: Collector;
  readonly analytics: Collector;
  /** Every envelope the crash collector received, in order. */
  envelopes(): CrashEnvelope[];
  /** Every analytics event received, in order. */
  events(): AnalyticsEvent[];
  /** Everything either collector received, as one text, for searching. */
  everything(): string;
  close(): Promise<void>;
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** An envelope: a header line, then item header and payload pairs; a payload may give its length. */
export function decodeEnvelope(body: Buffer): CrashEnvelope {
  let offset = 0;
  const line = () => {
    const end = body.indexOf(0x0a, offset);
    const stop = end === -1 ? body.length : end;
    const text = body.subarray(offset, stop).toString("utf8");
    offset = stop + 1;
    return text;
  };
  const header = parseJson(line()) as Record<string, unknown>;
  const items: EnvelopeItem[] = [];
  while (offset < body.length) {
    const itemLine = line();
    if (itemLine.trim() === "") continue;
    const itemHeader = parseJson(itemLine) as Record<string, unknown>;
    let payload: string;
    if (typeof itemHeader.length === "number") {
      payload = body.subarray(offset, offset + itemHeader.length).toString("utf8");
      offset += itemHeader.length + 1;
    } else {
      payload = line();
    }
    items.push({ header: itemHeader, payload: parseJson(payload) });
  }
  return { header, items };
}

/** The events of one analytics request: JSON, gzip (gzip-js), or a form with base64 `data`. */
export function decodeAnalytics(request: RecordedRequest): AnalyticsEvent[] {
  let text = request.text;
  const form = new URLSearchParams(text);
  if (request.query.compression === "base64" || (form.has("data") && !text.trimStart().startsWith("{") && !text.trimStart().startsWith("["))) {
    const data = form.get("data") ?? text;
    text = Buffer.from(decodeURIComponent(data), "base64").toString("utf8");
  }
  const parsed = parseJson(text);
  const list = Array.isArray(parsed) ? parsed : typeof parsed === "object" && parsed !== null && "batch" in parsed ? (parsed as { batch: unknown[] }).batch : [parsed];
  return list.filter((entry): entry is AnalyticsEvent => typeof entry === "object" && entry !== null && "event" in entry);
}

async function startCollector(answer: (request: RecordedRequest) => string): Promise<{ collector: Collector; server: Server }> {
  const { serverCertificate, serverKey } = await testCertificates();
  const collector: Collector = { port: 0, requests: [], mode: "accept" };
  const server = createServer({ cert: serverCertificate, key: serverKey }, (incoming, response) => {
    const chunks: Buffer[] = [];
    incoming.on("data", (chunk: Buffer) => chunks.push(chunk));
    incoming.on("end", () => {
      const url = new URL(incoming.url ?? "/", "https://collector.test");
      let body = Buffer.concat(chunks);
      if (body[0] === 0x1f && body[1] === 0x8b) body = gunzipSync(body);
      const cors = {
        "access-control-allow-origin": String(incoming.headers.origin ?? "*"),
        "access-control-allow-headers": String(incoming.headers["access-control-request-headers"] ?? "content-type"),
        "access-control-allow-methods": "GET, POST, OPTIONS",
      };
      if (incoming.method === "OPTIONS") {
        response.writeHead(204, cors).end();
        return;
      }
      const recorded: RecordedRequest = {
        method: incoming.method ?? "",
        path: url.pathname,
        query: Object.fromEntries(url.searchParams),
        headers: { ...incoming.headers },
        text: body.toString("utf8"),
      };
      collector.requests.push(recorded);
      if (collector.mode === "hang") return;
      if (collector.mode === "refuse") {
        response.writeHead(503, cors).end();
        return;
      }
      response.writeHead(200, { ...cors, "content-type": "application/json" }).end(answer(recorded));
    });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  return { collector: Object.assign(collector, { port: (server.address() as AddressInfo).port }), server };
}

export async function startTelemetryCollectors(): Promise<TelemetryCollectors> {
  const crash = await startCollector((request) => {
    const envelope = decodeEnvelope(Buffer.from(request.text, "utf8"));
    return JSON.stringify({ id: envelope.header.event_id ?? "" });
  });
  const analytics = await startCollector(() => JSON.stringify({ status: 1 }));
  const servers = [crash.server, analytics.server];
  return {
    crash: crash.collector,
    analytics: analytics.collector,
    envelopes: () => crash.collector.requests.map((request) => decodeEnvelope(Buffer.from(request.text, "utf8"))),
    events: () => analytics.collector.requests.flatMap(decodeAnalytics),
    everything: () =>
      [
        ...[...crash.collector.requests, ...analytics.collector.requests].map(
          (request) => `${request.path}?${new URLSearchParams(request.query as Record<string, string>)}\n${request.text}`,
        ),
        JSON.stringify(crash.collector.requests.map((request) => decodeEnvelope(Buffer.from(request.text, "utf8")))),
        JSON.stringify(analytics.collector.requests.flatMap(decodeAnalytics)),
      ].join("\n"),
    close: async () => {
      for (const server of servers) server.closeAllConnections();
      await Promise.all(servers.map((server) => new Promise((done) => server.close(done))));
    },
  };
}
