// A server stream that a test drives step by step: push messages, then end or fail it.
export interface MessageFeed<T> {
  push(message: T): void;
  /** Ends the stream cleanly after the messages pushed so far. */
  end(): void;
  /** Ends the stream with this error after the messages pushed so far. */
  fail(error: Error): void;
  /** The stream for one call; it stops when the call's signal aborts. */
  stream(signal: AbortSignal): AsyncIterable<T>;
  /** Number of calls currently reading the feed. */
  readonly listeners: number;
}

type Step<T> = { kind: "message"; message: T } | { kind: "end" } | { kind: "fail"; error: Error };

export function createMessageFeed<T>(): MessageFeed<T> {
  const steps: Step<T>[] = [];
  const wakers = new Set<() => void>();
  let listeners = 0;
  const append = (step: Step<T>) => {
    steps.push(step);
    for (const wake of wakers) wake();
  };

  return {
    push: (message) => append({ kind: "message", message }),
    end: () => append({ kind: "end" }),
    fail: (error) => append({ kind: "fail", error }),
    get listeners() {
      return listeners;
    },
    async *stream(signal) {
      listeners++;
      let next = 0;
      try {
        while (!signal.aborted) {
          const step = steps[next];
          if (!step) {
            await new Promise<void>((resolve) => {
              const wake = () => {
                wakers.delete(wake);
                signal.removeEventListener("abort", wake);
                resolve();
              };
              wakers.add(wake);
              signal.addEventListener("abort", wake);
            });
            continue;
          }
          next++;
          if (step.kind === "end") return;
          if (step.kind === "fail") throw step.error;
          yield step.message;
        }
      } finally {
        listeners--;
      }
    },
  };
}
