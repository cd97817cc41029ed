// A view's claim on the window title's and the favicon's attention mark.
import { useEffect, useId } from "react";

import { attentionRegistry, type AttentionClaim, type AttentionRegistry } from "./attention-indicator.ts";

/** Called by a view while it shows a session; nothing withdraws its claim. */
export function useAttentionIndicator(claim: AttentionClaim | null | undefined, registry: AttentionRegistry = attentionRegistry): void {
  const id = useId();
  const label = claim?.label;
  const tone = claim?.tone;
  useEffect(() => {
    registry.set(id, label || tone ? { label, tone } : null);
  }, [registry, id, label, tone]);
  useEffect(() => () => registry.set(id, null), [registry, id]);
}

export const AttentionIndicator = useAttentionIndicator;
