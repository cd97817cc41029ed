import { useMediaQuery } from "../../ui/hooks/use-media-query.ts";

import { REDUCED_MOTION_QUERY } from "./reduced-motion.ts";

export function useReducedMotion(): boolean {
  return useMediaQuery(REDUCED_MOTION_QUERY);
}
