// The chat client reading a replay (parse, sequence tracking, dispatch) against a bare `ws`
// receive with JSON.parse of the same frames from the same sandbox stand-in, in one process.
// Goals: at least half the bare rate over 100,000 chunks; ready within twice the bare time
// after resuming over 50,000; at least half the bare rate over 100,000 frames of the whole
// surface (message chunks read into deltas and "usage_update" into state).
import { afterAll, bench, describe } from "vitest";
import { WebSocket } from "ws";

import { AcpAttachClient, type AttachSocket } from "../../web/console/chat/acp-attach-client.ts";
import type { AttachCredential, AttachSessionApi } from "../../web/console/chat/attach-session-api.ts";
import { startChatSandbox, type ChatSandbox, type RuntimeBinding } from "../../testing/sandbox/chat-sandbox";

const binding: RuntimeBinding = {
  runId: "run_bench",
  attachSessionId: "as_bench",
  runtimeId: "rt_bench",
  threadId: "th_bench",
  assignmentGeneration: 1,
  runtimeSessionId: "",
};

function credentialFor(sandbox: ChatSandbox): AttachCredential {
  return {
    ...binding,
    attachUrl: sandbox.attachUrl(binding.runId, binding.attachSessionId),
    jwt: sandbox.mintToken(binding, 60_000),
    nativeSessionId: "",
  };
}

// Minting straight from the stand-in: only the channel is measured.
const directMint = (sandbox: ChatSandbox): AttachSessionApi => ({
  createRunAttachSession: async () => credentialFor(sandbox),
  refreshRunAttachSession: async () => credentialFor(sandbox),
});

const wsFactory = (url: string, subprotocol: string) => new WebSocket(url, subprotocol) as unknown as AttachSocket;

/** A sandbox whose agent has sent `chunks` message chunks through the SDK. */
async function recordedSandbox(chunks: number): Promise<ChatSandbox> {
  const sandbox = await startChatSandbox();
  await clientReady(sandbox);
  await sandbox.agent.streamChunks("sess-1", chunks, "a streamed reply chunk of ordinary length");
  while (sandbox.headSeq < chunks) await new Promise((resolve) => setTimeout(resolve, 10));
  return sandbox;
}

/** A sandbox whose agent has sent `frames` frames, message chunks and usage updates in turn. */
async function recordedSurface(frames: number): Promise<ChatSandbox> {
  const sandbox = await startChatSandbox();
  await clientReady(sandbox);
  for (let i = 0; i < frames; i += 2) {
    await sandbox.agent.update("sess-1", { sessionUpdate: "agent_message_chunk", content: { type: "text", text: `part ${i} of a streamed reply` }, messageId: "m1" });
    await sandbox.agent.update("sess-1", { sessionUpdate: "usage_update", used: 1_000 + i, size: 200_000, cost: { amount: i / 1_000, currency: "USD" } });
  }
  while (sandbox.headSeq < frames) await new Promise((resolve) => setTimeout(resolve, 10));
  return sandbox;
}

/** Attaches the real client; resolves once it is ready (after the whole replay). */
function clientReady(sandbox: ChatSandbox, consume = false): Promise<void> {
  let deltas = 0;
  let states = 0;
  return new Promise((resolve, reject) => {
    const client = new AcpAttachClient({
      runId: binding.runId,
      attachSessions: directMint(sandbox),
      allowInsecureLocalhost: true,
      webSocketFactory: wsFactory,
      isOnline: true,
      callbacks: {
        ...(consume ? { onMessageDelta: () => void (deltas += 1), onStateChange: () => void (states += 1) } : {}),
        onStatus: (status) => {
          if (status.phase === "ready") {
            client.dispose();
            if (consume && (deltas === 0 || states === 0)) reject(new Error("the replay reached no callback"));
            else resolve();
          } else if (status.phase === "error") {
            client.dispose();
            reject(new Error(status.message));
          }
        },
      },
    });
    client.start();
  });
}

/** The bare baseline: authenticate, resume from 0, JSON.parse every frame until the answer. */
function rawReplay(sandbox: ChatSandbox): Promise<number> {
  const credential = credentialFor(sandbox);
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(credential.attachUrl, "acp.v1.ndjson");
    let frames = 0;
    socket.on("open", () => {
      socket.send(JSON.stringify({ jsonrpc: "2.0", id: "auth", method: "$/mzx/auth", params: { version: 1, jwt: credential.jwt, routeKind: "acp", ...binding } }));
    });
    socket.on("message", (data) => {
      const message = JSON.parse(data.toString()) as { id?: string };
      frames += 1;
      if (message.id === "auth") {
        socket.send(JSON.stringify({ jsonrpc: "2.0", id: "resume", method: "$/mzx/resume", params: { version: 1, ...binding, last_seq: 0 } }));
      } else if (message.id === "resume") {
        socket.close();
        resolve(frames);
      }
    });
    socket.on("error", reject);
  });
}

const options = { iterations: 6, warmupIterations: 1, time: 0, warmupTime: 0 };

// Recorded once, before any bench runs.
const hundredThousand = await recordedSandbox(100_000);
const fiftyThousand = await recordedSandbox(50_000);
const surface = await recordedSurface(100_000);
afterAll(async () => {
  await hundredThousand.close();
  await fiftyThousand.close();
  await surface.close();
});

describe("reading a replay of 100,000 agent chunks", () => {
  const sandbox = hundredThousand;

  bench("chat client (parse, tracker, dispatch)", () => clientReady(sandbox), options);
  bench("baseline: ws receive + JSON.parse", () => rawReplay(sandbox).then(() => {}), options);
});

describe("time to ready after resuming over 50,000 frames", () => {
  const sandbox = fiftyThousand;

  bench("chat client resume to ready", () => clientReady(sandbox), options);
  bench("baseline: ws receive of the replay", () => rawReplay(sandbox).then(() => {}), options);
});

describe("reading 100,000 frames of the whole surface", () => {
  bench("chat client (chunks to deltas, usage to state)", () => clientReady(surface, true), options);
  bench("baseline: ws receive + JSON.parse", () => rawReplay(surface).then(() => {}), options);
});
