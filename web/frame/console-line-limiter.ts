export const CONSOLE_LINES_PER_WINDOW = 100;
export const CONSOLE_WINDOW_MS = 10_000;

export interface LimiterVerdict {
  /** Sent before the line when the window that just ended dropped lines. */
  notice?: string;
  send: boolean;
}

/** At most 100 lines per 10,000 ms window; the window starts when the limiter is made. */
export class ConsoleLineLimiter {
  private windowStart: number;
  private sent = 0;
  private dropped = 0;

  constructor(private readonly now: () => number) {
    this.windowStart = now();
  }

  admit(): LimiterVerdict {
    const verdict: LimiterVerdict = { send: false };
    const now = this.now();
    if (now - this.windowStart >= CONSOLE_WINDOW_MS) {
      if (this.dropped > 0) verdict.notice = `${this.dropped} console lines were not logged.`;
      this.windowStart = now;
      this.sent = 0;
      this.dropped = 0;
    }
    if (this.sent >= CONSOLE_LINES_PER_WINDOW) {
      this.dropped += 1;
      return verdict;
    }
    this.sent += 1;
    verdict.send = true;
    return verdict;
  }
}
