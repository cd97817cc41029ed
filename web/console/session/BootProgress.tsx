// The row a starting session shows in place of its transcript: the current boot step, its
// time, and the step list behind "Details".
import { useEffect, useRef, useState } from "react";

import { Spinner } from "../../ui/index.ts";
import { BOOT_SLOW_MS, BOOT_SLOW_TEXT, bootClockStart, recordStepStart, stepTime, type BootProgressState } from "./view-boot-progress.ts";
import { elapsedTime } from "./view-time-words.ts";

const TICK_MS = 1_000;
const STEP_WORDS = { done: "Done", active: "In progress", pending: "Waiting" } as const;

export interface BootProgressProps {
  readonly progress: BootProgressState;
  /** The run's creation time in ms, when known. */
  readonly createdAt: number | null;
  readonly now: () => number;
}

export function BootProgress({ progress, createdAt, now }: BootProgressProps) {
  const [appearedAt] = useState(now);
  const [current, setCurrent] = useState(appearedAt);
  const starts = useRef<readonly (number | undefined)[]>([]);
  starts.current = recordStepStart(starts.current, progress.active, current);
  useEffect(() => {
    const timer = setInterval(() => setCurrent(now()), TICK_MS);
    return () => clearInterval(timer);
  }, [now]);
  const elapsed = current - bootClockStart(createdAt, appearedAt);
  const slow = progress.active <= 1 && elapsed > BOOT_SLOW_MS;
  return (
    <div data-slot="boot-progress" role="status" className="flex flex-col gap-2 rounded-[var(--chat-card-radius)] border p-3 text-[length:var(--chat-ui-size)]">
      <div className="flex items-center gap-2">
        <Spinner aria-hidden />
        <span data-boot-title className="font-medium">{progress.title}</span>
        <span data-boot-elapsed className="text-muted-foreground tabular-nums">{elapsedTime(elapsed)}</span>
      </div>
      {progress.detail ? <p data-boot-detail className="text-muted-foreground">{progress.detail}</p> : null}
      {slow ? <p data-boot-slow className="text-muted-foreground">{BOOT_SLOW_TEXT}</p> : null}
      <details>
        <summary className="cursor-pointer text-muted-foreground">Details</summary>
        <ol className="mt-2 flex flex-col gap-1">
          {progress.steps.map((step, index) => {
            const time = stepTime(starts.current, index, progress.active, current);
            return (
              <li key={step.label} data-boot-step={step.state} className="flex items-center gap-2">
                <span aria-hidden title={STEP_WORDS[step.state]} className="inline-flex size-4 items-center justify-center">
                  {step.state === "done" ? "✓" : step.state === "active" ? <Spinner aria-hidden /> : "○"}
                </span>
                <span className="sr-only">{STEP_WORDS[step.state]}: </span>
                <span>{step.label}</span>
                {step.detail ? <span className="text-muted-foreground">{step.detail}</span> : null}
                {time === undefined ? null : <span className="text-muted-foreground tabular-nums">{elapsedTime(time)}</span>}
              </li>
            );
          })}
        </ol>
      </details>
    </div>
  );
}
