// The update host stand-in: the manifest at "/desktop/latest.json" and packages under
// "/packages/", over HTTPS with a throw-away CA, signed at test time with a fresh key by
// Debian's minisign. Tests (or the native test program, through "/__test/…") publish packages,
// script failures and read the request log.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { makeTestCa, type TestCa } from "../identity/test-ca.ts";

export const manifestPath = "/desktop/latest.json";
export const hostName = "download.mirtolex.com";

/** How the host answers one kind of request. */
export type Behaviour =
  | "normal"
  | "500"
  | "404"
  | "hold" // headers and half the body, the rest only after release()
  | "truncate"; // a declared length longer than the body sent

export interface PublishOptions {
  version: string;
  /** The package bytes, or a size for generated ones. */
  bytes?: Buffer;
  size?: number;
  legacy?: boolean;
  /** Trusted comment; by default "timestamp:… version:<version>". */
  comment?: string;
  /** Signed with a second key the updater does not trust. */
  otherKey?: boolean;
  /** The package served differs from the one signed. */
  tamper?: boolean;
}

export interface Published {
  url: string;
  signature: string;
  sha256: string;
  /** A manifest naming this package. */
  manifest: { version: string; url: string; signature: string };
}

export interface UpdateHost {
  port: number;
  ca: TestCa;
  /** The base64 text of the public-key file, as the configuration holds it. */
  configuredKey: string;
  /** Method and path of every request but the control ones, in arrival order. */
  log: { method: string; path: string }[];
  publish(options: PublishOptions): Published;
  /** The manifest body served from now on (text as given, or JSON of an object). */
  serveManifest(manifest: unknown): void;
  answer(kind: "manifest" | "package", behaviour: Behaviour): void;
  /** Sends the rest of every held body. */
  release(): void;
  close(): Promise<void>;
}

interface Key {
  pub: string;
  sec: string;
}

function minisign(args: string[]) {
  execFileSync("minisign", args, { stdio: ["ignore", "ignore", "pipe"] });
}

function readBody(request: IncomingMessage): Promise<Buffer> {
  return new Promise((done, fail) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => done(Buffer.concat(chunks)));
    request.on("error", fail);
  });
}

export async function startUpdateHost(): Promise<UpdateHost> {
  const ca = makeTestCa([hostName, "IP:127.0.0.1"]);
  const folder = mkdtempSync(join(tmpdir(), "mzx-update-host-"));
  const makeKey = (name: string): Key => {
    const key = { pub: join(folder, `${name}.pub`), sec: join(folder, `${name}.sec`) };
    minisign(["-G", "-W", "-f", "-p", key.pub, "-s", key.sec]);
    return key;
  };
  const trusted = makeKey("trusted");
  const other = makeKey("other");
  const packages = new Map<string, string>(); // name → file
  const behaviours = { manifest: "normal" as Behaviour, package: "normal" as Behaviour };
  let manifestBody = "";
  let held: (() => void)[] = [];
  let published = 0;
  const log: { method: string; path: string }[] = [];

  const publish = (options: PublishOptions): Published => {
    const name = `mirtolex-console-${options.version}-${++published}`;
    const file = join(folder, name);
    const bytes = options.bytes ?? Buffer.alloc(options.size ?? 4096, `${name}:`);
    writeFileSync(file, bytes);
    const comment = options.comment ?? `timestamp:${Math.floor(Date.now() / 1000)}\tversion:${options.version}`;
    const key = options.otherKey ? other : trusted;
    minisign(["-S", ...(options.legacy ? ["-l"] : []), "-s", key.sec, "-m", file, "-x", `${file}.minisig`, "-t", comment]);
    if (options.tamper) {
      const changed = Buffer.from(bytes);
      const middle = changed.length >> 1;
      changed[middle] = (changed[middle] ?? 0) ^ 1;
      writeFileSync(file, changed);
    }
    packages.set(name, file);
    const url = `https://${hostName}/packages/${name}`;
    const signature = readFileSync(`${file}.minisig`, "utf8");
    const sha256 = createHash("sha256").update(readFileSync(file)).digest("hex");
    return { url, signature, sha256, manifest: { version: options.version, url, signature } };
  };

  const serveManifest = (manifest: unknown) => {
    manifestBody = typeof manifest === "string" ? manifest : JSON.stringify(manifest);
  };

  const send = (response: ServerResponse, body: Buffer, behaviour: Behaviour) => {
    if (behaviour === "500" || behaviour === "404") {
      response.writeHead(Number(behaviour), { "content-type": "text/plain" }).end("no");
      return;
    }
    if (behaviour === "truncate") {
      response.writeHead(200, { "content-length": String(body.length + 1000) });
      response.write(body.subarray(0, body.length >> 1));
      // Ends the connection with the declared length unmet.
      setTimeout(() => response.socket?.destroy(), 50);
      return;
    }
    response.writeHead(200, { "content-length": String(body.length) });
    if (behaviour === "hold") {
      response.write(body.subarray(0, body.length >> 1));
      held.push(() => response.end(body.subarray(body.length >> 1)));
      return;
    }
    response.end(body);
  };

  const control = async (request: IncomingMessage, response: ServerResponse, path: string) => {
    const body = await readBody(request);
    const json = () => (body.length ? JSON.parse(body.toString("utf8")) : {});
    const reply = (value: unknown) =>
      response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(value ?? null));
    switch (path) {
      case "/__test/key":
        return reply({ configured: Buffer.from(readFileSync(trusted.pub)).toString("base64") });
      case "/__test/publish":
        return reply(publish(json() as PublishOptions));
      case "/__test/manifest":
        serveManifest(body.toString("utf8"));
        return reply(null);
      case "/__test/answer": {
        const { kind, behaviour } = json() as { kind: "manifest" | "package"; behaviour: Behaviour };
        behaviours[kind] = behaviour;
        return reply(null);
      }
      case "/__test/release":
        host.release();
        return reply(null);
      case "/__test/log":
        return reply(log);
      case "/__test/reset":
        log.length = 0;
        behaviours.manifest = behaviours.package = "normal";
        manifestBody = "";
        return reply(null);
      default:
        response.writeHead(404).end();
    }
  };

  const server: Server = createServer({ key: ca.keyPem, cert: ca.certPem }, (request, response) => {
    const path = new URL(request.url ?? "/", "https://host").pathname;
    if (path.startsWith("/__test/")) {
      control(request, response, path).catch((error: unknown) => response.writeHead(500).end(String(error)));
      return;
    }
    log.push({ method: request.method ?? "", path });
    if (path === manifestPath) {
      send(response, Buffer.from(manifestBody), behaviours.manifest);
      return;
    }
    const file = path.startsWith("/packages/") ? packages.get(path.slice("/packages/".length)) : undefined;
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    send(response, readFileSync(file), behaviours.package);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));

  const host: UpdateHost = {
    port: (server.address() as AddressInfo).port,
    ca,
    configuredKey: Buffer.from(readFileSync(trusted.pub)).toString("base64"),
    log,
    publish,
    serveManifest,
    answer: (kind, behaviour) => {
      behaviours[kind] = behaviour;
    },
    release: () => {
      const waiting = held;
      held = [];
      for (const finish of waiting) finish();
    },
    close: async () => {
      host.release();
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
      rmSync(folder, { recursive: true, force: true });
      ca.remove();
    },
  };
  return host;
}
