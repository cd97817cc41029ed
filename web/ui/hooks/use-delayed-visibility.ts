import { useEffect, useRef, useState } from "react";

import { DelayedVisibility, defaultMinimumShownMs, defaultShowDelayMs } from "../lib/delayed-visibility";
import { browserTimers, type Timers } from "../lib/timers";

export function useDelayedVisibility(
  flag: boolean,
  delayMs = defaultShowDelayMs,
  minimumMs = defaultMinimumShownMs,
  timers: Timers = browserTimers,
): boolean {
  const [visible, setVisible] = useState(false);
  const model = useRef<DelayedVisibility | null>(null);
  useEffect(() => {
    const visibility = new DelayedVisibility(timers, setVisible, delayMs, minimumMs);
    model.current = visibility;
    return () => visibility.dispose();
  }, [timers, delayMs, minimumMs]);
  useEffect(() => {
    model.current?.update(flag);
  }, [flag]);
  return visible;
}
