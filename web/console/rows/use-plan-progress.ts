// The session view's plan progress, carried from render to render so step clocks keep their start.
import { useRef, useState } from "react";

import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { createPlanScanner, planProgress, type PlanProgressModel } from "./plan-model.ts";

export function usePlanProgress(messages: readonly TranscriptMessage[], turnActive: boolean, runFailed: boolean, now: () => number): PlanProgressModel {
  const previous = useRef<PlanProgressModel | null>(null);
  // A streaming flush changes the last message only: the scan reads again from there.
  const [scanner] = useState(createPlanScanner);
  const next = planProgress(messages, { turnActive, runFailed, now: now() }, previous.current, scanner);
  previous.current = next;
  return next;
}
