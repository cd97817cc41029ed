import { useLayoutEffect } from "react";

import { setBootState } from "./boot-state.ts";

/** Renders nothing; marks the boot "ready" when the application tree first commits. */
export function BootReadyMarker() {
  useLayoutEffect(() => {
    setBootState("ready");
  }, []);
  return null;
}
