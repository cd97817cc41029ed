import { useSyncExternalStore } from "react";

import { prefersReducedMotion, subscribeReducedMotion } from "./reduced-motion.ts";

export function useReducedMotion(): boolean {
  return useSyncExternalStore(subscribeReducedMotion, prefersReducedMotion, () => false);
}
