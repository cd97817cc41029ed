// Drops the chat socket at seeded random moments while the walk streams: each drop comes a random
// number of frames to the page after the last one (answers and replays count), and the next is
// armed only once the page has come back on a new socket and resumed.
import type { ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { seeded } from "../../testing/seeded-random.ts";

export interface SocketDrops {
  readonly seed: number;
  /** The connections dropped so far, by number. */
  readonly dropped: readonly number[];
  /** The connections that resumed after a drop. */
  resumedAfterDrops(): number[];
  /** Disarms any drop still to come; no further one is armed. */
  stop(): void;
}

const FRAMES = { fewest: 2, most: 12 } as const;
const CHECK_MS = 25;

export function dropAtRandom(sandbox: ChatSandbox, seed: number): SocketDrops {
  const random = seeded(seed);
  const dropped: number[] = [];
  const resumed = (connection: number) => sandbox.received.some((frame) => frame.connection === connection && frame.message.method === "$/mzx/resume");
  // The page is attached when the drops start; later sockets count once they have resumed.
  const attached = sandbox.connections;
  const live = (connection: number) => connection === attached || resumed(connection);
  let armedOn: number | undefined;
  let dropsBefore = sandbox.drops;

  const noteDrop = () => {
    if (armedOn === undefined || sandbox.drops === dropsBefore) return;
    dropped.push(armedOn);
    dropsBefore = sandbox.drops;
  };

  const timer = setInterval(() => {
    if (sandbox.dropArmed) return;
    noteDrop();
    const newest = sandbox.connections;
    // A drop that fired waits for the page's next socket, and that socket's resume.
    if (newest === armedOn || !live(newest)) return;
    armedOn = newest;
    sandbox.dropAfterFrames(FRAMES.fewest + Math.floor(random() * (FRAMES.most - FRAMES.fewest + 1)));
  }, CHECK_MS);

  return {
    seed,
    dropped,
    resumedAfterDrops: () => {
      const first = dropped[0];
      if (first === undefined) return [];
      return [...new Set(sandbox.received.map((frame) => frame.connection))].filter((connection) => connection > first && resumed(connection));
    },
    stop() {
      clearInterval(timer);
      noteDrop();
      sandbox.dropAfterFrames(undefined);
    },
  };
}
