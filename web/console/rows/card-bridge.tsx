// The list's bridge as the cards inside its rows see it: a card arriving after the list settled takes focus.
import { createContext, useContext } from "react";

import type { ScrollerBridge } from "./scroller-bridge.ts";

const CardBridgeContext = createContext<ScrollerBridge | null>(null);

export const CardBridgeProvider = CardBridgeContext.Provider;

export function useCardBridge(): ScrollerBridge | null {
  return useContext(CardBridgeContext);
}
