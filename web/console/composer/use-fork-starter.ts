// The fork starter the run page provides to the composer's fork controls.
import { createContext, useContext } from "react";

import { ForkTexts, type ForkStarter } from "./fork-starter.ts";

export const ForkStarterContext = createContext<ForkStarter | null>(null);

export function useForkStarter(given?: ForkStarter): ForkStarter {
  const fromContext = useContext(ForkStarterContext);
  return given ?? fromContext ?? (async () => ({ status: "error", error: ForkTexts.unavailable }));
}
