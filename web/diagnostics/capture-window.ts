import { ClientLimits, DiagnosticsLimits } from "./diagnostics-limits.ts";

/** How many events one page may produce: 30 a minute in all, 5 a minute of one key. */
export class CaptureWindow {
  private entries: { time: number; key: string }[] = [];

  /** Records the event and answers true when it is allowed. */
  admit(now: number, key: string): boolean {
    const horizon = now - ClientLimits.rateWindowMs;
    this.entries = this.entries.filter((entry) => entry.time > horizon);
    if (this.entries.length >= DiagnosticsLimits.errorsPerMinute) return false;
    let same = 0;
    for (const entry of this.entries) if (entry.key === key) same++;
    if (same >= DiagnosticsLimits.sameErrorPerMinute) return false;
    this.entries.push({ time: now, key });
    return true;
  }
}
