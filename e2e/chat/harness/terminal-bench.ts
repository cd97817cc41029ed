// Page-side measurements of the terminal path for bench/terminal: the whole road (PTY, stand-in,
// client, emulator) against the emulator alone on the same bytes and against a bare WebSocket.
import { TerminalAttachClient } from "../../../web/console/terminal/terminal-attach-client.ts";
import { base64ToBytes } from "../../../web/console/terminal/terminal-bytes.ts";
import { createTerminalAttachSessionApi, type TerminalAttachSessionApi } from "../../../web/console/terminal/terminal-attach-session-api.ts";
import { loadTerminalLibrary, FONT_FALLBACKS, type TerminalEmulator } from "../../../web/console/terminal/terminal-emulator.ts";
import { TerminalOutputWriter } from "../../../web/console/terminal/terminal-output-writer.ts";
import { readTerminalTheme } from "../../../web/console/terminal/terminal-theme.ts";

export interface BenchConfig {
  readonly baseUrl: string;
  readonly runId: string;
}

// The marker is printed through octal escapes, so the echoed command line never contains it.
const MARKER = "BENCH-END";
const printMarker = "printf '\\102ENCH-END\\n'";
const encoder = new TextEncoder();
const markerBytes = encoder.encode(MARKER);

/** Follows a byte stream for the marker across chunk edges, scanning with the engine's search. */
class MarkerWatch {
  #tail = new Uint8Array(0);
  seen(chunk: Uint8Array): boolean {
    const edge = new Uint8Array(this.#tail.length + Math.min(chunk.length, markerBytes.length - 1));
    edge.set(this.#tail);
    edge.set(chunk.subarray(0, edge.length - this.#tail.length), this.#tail.length);
    const keep = markerBytes.length - 1;
    this.#tail = chunk.length >= keep ? chunk.slice(chunk.length - keep) : edge.slice(Math.max(0, edge.length - keep));
    return includes(edge, markerBytes) || includes(chunk, markerBytes);
  }
}

function includes(haystack: Uint8Array, needle: Uint8Array): boolean {
  const first = needle[0] as number;
  for (let at = haystack.indexOf(first); at !== -1 && at + needle.length <= haystack.length; at = haystack.indexOf(first, at + 1)) {
    let index = 1;
    while (index < needle.length && haystack[at + index] === needle[index]) index += 1;
    if (index === needle.length) return true;
  }
  return false;
}

const renderers = new Set<string>();

/** The renderers the measured emulators drew with, so both sides are known to match. */
export const renderersUsed = () => [...renderers];

async function emulator(): Promise<TerminalEmulator> {
  const create = await loadTerminalLibrary();
  const host = document.createElement("div");
  host.style.cssText = "width: 900px; height: 500px; position: fixed; left: 0; top: 0";
  document.body.append(host);
  const made = create({
    host,
    settings: { fontSize: 13, lineHeight: 1, screenReader: false },
    theme: readTerminalTheme(),
    fontFamily: FONT_FALLBACKS,
    macOptionIsMeta: false,
    openLink: () => {},
    writeClipboard: () => {},
  });
  made.fit();
  renderers.add(made.webglActive() ? "WebGL" : "DOM");
  const dispose = made.dispose;
  return { ...made, dispose: () => (dispose(), host.remove()) };
}

/** A connected client on a fresh emulator; resolves once the shell answers "opened". */
async function connected(api: TerminalAttachSessionApi, runId: string, onBytes: (bytes: Uint8Array, done: () => void) => void) {
  const screen = await emulator();
  const { terminal } = screen;
  let ready: () => void = () => {};
  const opened = new Promise<void>((resolve) => (ready = resolve));
  const client = new TerminalAttachClient({
    runId,
    attachSessions: api,
    allowInsecureLocalhost: true,
    initialSize: { cols: terminal.cols, rows: terminal.rows },
    callbacks: {
      onStatus: (status) => status.phase === "connected" && ready(),
      onData: (bytes) => onBytes(bytes, () => {}),
    },
  });
  terminal.onData((data) => client.sendInput(data));
  client.start();
  await opened;
  // Let the prompt settle before measuring.
  await new Promise((resolve) => setTimeout(resolve, 300));
  return { screen, client, terminal };
}

const outputCommand = (bytes: number) => `yes 'terminal output line 0123456789 abcdefghijklmnopqrstuvwxyz' | head -c ${bytes}; echo; ${printMarker}\r`;

/** Bytes through PTY, stand-in, client and xterm until the marker is parsed; keeps the chunks. */
export async function throughputEndToEnd(config: BenchConfig, bytes: number): Promise<{ ms: number; chunks: Uint8Array[] }> {
  const api = createTerminalAttachSessionApi({ baseUrl: config.baseUrl });
  const chunks: Uint8Array[] = [];
  const watch = new MarkerWatch();
  let finish: (ms: number) => void = () => {};
  const finished = new Promise<number>((resolve) => (finish = resolve));
  let started = 0;
  let recording = false;
  const holder: { output?: TerminalOutputWriter } = {};
  const session = await connected(api, config.runId, (chunk) => {
    if (!recording) return;
    chunks.push(chunk);
    holder.output?.write(chunk);
    if (watch.seen(chunk)) void holder.output?.whenIdle().then(() => finish(performance.now() - started));
  });
  holder.output = new TerminalOutputWriter(session.terminal);
  recording = true;
  started = performance.now();
  session.client.sendInput(outputCommand(bytes));
  const ms = await finished;
  session.client.dispose();
  session.screen.dispose();
  return { ms, chunks };
}

// xterm throws away writes beyond about 50 MB waiting in its own buffer.
const EMULATOR_BACKLOG_BYTES = 16 * 1024 * 1024;

/** Chunks joined into writes of up to `size` bytes, as a writer that joins a backlog would hand them. */
export function joinedChunks(chunks: Uint8Array[], size: number): Uint8Array[] {
  const joined: Uint8Array[] = [];
  for (let start = 0; start < chunks.length; ) {
    let end = start;
    let bytes = 0;
    while (end < chunks.length && (end === start || bytes + (chunks[end] as Uint8Array).length <= size)) {
      bytes += (chunks[end] as Uint8Array).length;
      end += 1;
    }
    const write = new Uint8Array(bytes);
    let offset = 0;
    for (const chunk of chunks.slice(start, end)) {
      write.set(chunk, offset);
      offset += chunk.length;
    }
    joined.push(write);
    start = end;
  }
  return joined;
}

/** The same chunks written straight to a fresh xterm at its own pace, until it has parsed them all. */
export async function throughputEmulatorAlone(received: Uint8Array[], joinBytes = 0): Promise<number> {
  const chunks = joinBytes > 0 ? joinedChunks(received, joinBytes) : received;
  const screen = await emulator();
  const { terminal } = screen;
  const started = performance.now();
  await new Promise<void>((resolve) => {
    let next = 0;
    let backlog = 0;
    const writeMore = () => {
      while (next < chunks.length && backlog < EMULATOR_BACKLOG_BYTES) {
        const chunk = chunks[next] as Uint8Array;
        next += 1;
        backlog += chunk.length;
        terminal.write(chunk, () => {
          backlog -= chunk.length;
          if (next < chunks.length) writeMore();
          else if (backlog === 0) resolve();
        });
      }
    };
    writeMore();
  });
  const ms = performance.now() - started;
  screen.dispose();
  return ms;
}

interface RawSocket {
  socket: WebSocket;
  terminalId: string;
  next(onFrame: (frame: { type?: string; data?: string }) => void): void;
}

async function rawSocket(api: TerminalAttachSessionApi, runId: string): Promise<RawSocket> {
  const credential = await api.createRunAttachSession({ runId });
  const socket = new WebSocket(credential.attachUrl, "mzx.terminal.v1");
  const binding = { runId, routeKind: "human_terminal", attachSessionId: credential.attachSessionId, runtimeId: credential.runtimeId, assignmentGeneration: credential.assignmentGeneration };
  let handler: (frame: { type?: string; data?: string }) => void = () => {};
  await new Promise<void>((resolve, reject) => {
    socket.onerror = () => reject(new Error("raw socket failed"));
    socket.onopen = () => socket.send(JSON.stringify({ ch: "system", type: "auth", id: "auth-1", version: 1, jwt: credential.jwt, binding }));
    socket.onmessage = (event) => {
      const frame = JSON.parse(String(event.data)) as { type?: string };
      if (frame.type === "auth_ok") socket.send(JSON.stringify({ ch: "terminal", type: "open", id: credential.runtimeId, cols: 100, rows: 30 }));
      if (frame.type === "opened") {
        socket.onmessage = (next) => handler(JSON.parse(String(next.data)) as { type?: string; data?: string });
        resolve();
      }
    };
  });
  await new Promise((resolve) => setTimeout(resolve, 300));
  return { socket, terminalId: credential.runtimeId, next: (onFrame) => (handler = onFrame) };
}

const sendData = (raw: RawSocket, text: string) => raw.socket.send(JSON.stringify({ ch: "terminal", type: "data", id: raw.terminalId, data: btoa(text) }));

/** The same output received on a bare WebSocket: parse and decode only, as the client decodes. */
export async function throughputSocketAlone(config: BenchConfig, bytes: number): Promise<number> {
  const raw = await rawSocket(createTerminalAttachSessionApi({ baseUrl: config.baseUrl }), config.runId);
  const watch = new MarkerWatch();
  const started = performance.now();
  const ms = await new Promise<number>((resolve) => {
    raw.next((frame) => {
      if (frame.type === "data" && frame.data && watch.seen(base64ToBytes(frame.data) ?? new Uint8Array(0))) resolve(performance.now() - started);
    });
    sendData(raw, outputCommand(bytes));
  });
  raw.socket.close();
  return ms;
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? Number.NaN;
}

/** Key to echo parsed by xterm through the output writer, one keystroke at a time. */
export async function echoEndToEnd(config: BenchConfig, keys: number): Promise<{ p50: number; p99: number }> {
  const api = createTerminalAttachSessionApi({ baseUrl: config.baseUrl });
  let waiting: (() => void) | undefined;
  const holder: { output?: TerminalOutputWriter } = {};
  const session = await connected(api, config.runId, (chunk) => {
    const resolve = waiting;
    waiting = undefined;
    holder.output?.write(chunk);
    if (resolve) void holder.output?.whenIdle().then(resolve);
  });
  holder.output = new TerminalOutputWriter(session.terminal);
  const times: number[] = [];
  for (let i = 0; i < keys; i += 1) {
    const started = performance.now();
    await new Promise<void>((resolve) => {
      waiting = resolve;
      session.terminal.input(i % 60 === 59 ? "\x15" : "k", true);
    });
    times.push(performance.now() - started);
  }
  session.client.dispose();
  session.screen.dispose();
  return { p50: percentile(times, 50), p99: percentile(times, 99) };
}

/** The same keystrokes as bare data frames, to the next data frame back. */
export async function echoSocketAlone(config: BenchConfig, keys: number): Promise<{ p50: number; p99: number }> {
  const raw = await rawSocket(createTerminalAttachSessionApi({ baseUrl: config.baseUrl }), config.runId);
  const times: number[] = [];
  for (let i = 0; i < keys; i += 1) {
    const started = performance.now();
    await new Promise<void>((resolve) => {
      raw.next((frame) => frame.type === "data" && resolve());
      sendData(raw, i % 60 === 59 ? "\x15" : "k");
    });
    times.push(performance.now() - started);
  }
  raw.socket.close();
  return { p50: percentile(times, 50), p99: percentile(times, 99) };
}
