// The chat client reading a replay (parse, sequence tracking, dispatch) against a bare `ws`
// receive with JSON.parse of the same frames from the same sandbox stand-in, in one process.
// Goals: at least half the bare rate over 100,000 chunks; ready within twice the bare time
// after resuming over 50,000.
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

/** Attaches the real client; resolves once it is ready (after the whole replay). */
function clientReady(sandbox: ChatSandbox): Promise<void> {
  return new Promise((resolve, reject) => {
    const client = new AcpAttachClient({
      runId: binding.runId,
      attachSessions: directMint(sandbox),
      allowInsecureLocalhost: true,
      webSocketFactory: wsFactory,
      isOnline: true,
      callbacks: {
        onStatus: (status) => {
          if (status.phase === "ready") {
            client.dispose();
            resolve();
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
afterAll(async () => {
  await hundredThousand.close();
  await fiftyThousand.close();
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
