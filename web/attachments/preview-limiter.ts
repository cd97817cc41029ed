// Keeps preview fetches few for the whole page: each becomes a data URL through the shell's
// bridge, so at most four run at once and the rest wait in arrival order.

export const PREVIEW_FETCH_LIMIT = 4;

export interface PreviewLimiter {
  /**
   * Runs the operation once fewer than the limit are running. A waiter whose signal aborts
   * leaves the queue without starting; a running one keeps its slot until it settles.
   */
  run<T>(operation: () => Promise<T>, signal?: AbortSignal): Promise<T>;
  readonly running: number;
  readonly waiting: number;
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The preview was abandoned.", "AbortError");
}

export function createPreviewLimiter(limit = PREVIEW_FETCH_LIMIT): PreviewLimiter {
  let running = 0;
  const queue: Array<() => void> = [];

  function release() {
    running -= 1;
    queue.shift()?.();
  }

  function slot(signal?: AbortSignal): Promise<void> {
    if (signal?.aborted) return Promise.reject(abortReason(signal));
    if (running < limit) {
      running += 1;
      return Promise.resolve();
    }
    return new Promise<void>((resolve, reject) => {
      const onAbort = () => {
        const index = queue.indexOf(go);
        if (index >= 0) queue.splice(index, 1);
        reject(abortReason(signal!));
      };
      const go = () => {
        signal?.removeEventListener("abort", onAbort);
        running += 1;
        resolve();
      };
      queue.push(go);
      signal?.addEventListener("abort", onAbort, { once: true });
    });
  }

  return {
    async run(operation, signal) {
      await slot(signal);
      try {
        return await operation();
      } finally {
        release();
      }
    },
    get running() {
      return running;
    },
    get waiting() {
      return queue.length;
    },
  };
}

/** The page's one limiter, shared by attachment previews and tool images. */
export const previewLimiter = createPreviewLimiter();
