// The session view's plan progress, carried from render to render so step clocks keep their start.
import { useRef } from "react";

import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { planProgress, type PlanProgressModel } from "./plan-model.ts";

export function usePlanProgress(messages: readonly TranscriptMessage[], turnActive: boolean, runFailed: boolean, now: () => number): PlanProgressModel {
  const previous = useRef<PlanProgressModel | null>(null);
  const next = planProgress(messages, { turnActive, runFailed, now: now() }, previous.current);
  previous.current = next;
  return next;
}
