// Wakes an archived session's sandbox again after "Undo": the wake is repeated while the sandbox
// is still going to sleep.
import { pageTimers, type Timers } from "../../api/transport/timers.ts";
import type { WakeOutcome } from "../../api/actions/wake-archived-sandbox.ts";

export const WAKE_LIMIT_MS = 180_000;
export const WAKE_SPACING_MS = 3_000;
export const STILL_GOING_TO_SLEEP = "It is still going to sleep. Open the session to wake it.";
export const OPEN_TO_WAKE = "Open the session to wake it.";

export type WakeResult = { readonly status: "done" } | { readonly status: "failed"; readonly error: string };

export async function WakePoller(
  wake: () => Promise<WakeOutcome>,
  { timers = pageTimers, now = () => Date.now() }: { timers?: Timers; now?: () => number } = {},
): Promise<WakeResult> {
  const started = now();
  for (;;) {
    let outcome: WakeOutcome;
    try {
      outcome = await wake();
    } catch {
      return { status: "failed", error: OPEN_TO_WAKE };
    }
    if (outcome.status === "ok") return { status: "done" };
    if (outcome.status === "error") return { status: "failed", error: outcome.error };
    await new Promise<void>((resolve) => timers.setTimeout(resolve, WAKE_SPACING_MS));
    if (now() - started >= WAKE_LIMIT_MS) return { status: "failed", error: STILL_GOING_TO_SLEEP };
  }
}

export const WakeToastTexts = {
  waking: "Waking its sandbox…",
  woken: "Its sandbox is waking up",
  failed: "Its sandbox did not wake",
} as const;

interface WakeToasts {
  loading(title: string): string;
  update(id: string, update: { type: "success" | "error"; title: string; description?: string }): void;
}

/** Wakes a sandbox behind one toast that is updated in place as the wake settles. */
export async function wakeWithToast(wake: () => Promise<WakeOutcome>, toasts: WakeToasts, options?: Parameters<typeof WakePoller>[1]): Promise<WakeResult> {
  const id = toasts.loading(WakeToastTexts.waking);
  const result = await WakePoller(wake, options);
  if (result.status === "done") toasts.update(id, { type: "success", title: WakeToastTexts.woken });
  else toasts.update(id, { type: "error", title: WakeToastTexts.failed, description: result.error });
  return result;
}
