// Copying a text with short feedback that returns to idle.
import { useCallback, useEffect, useRef, useState } from "react";

import { tryCopyToClipboard } from "../../ui/lib/clipboard.ts";
import { ComposerTexts as T } from "./composer-texts.ts";

export type CopyState = "idle" | "copied" | "failed";
export const COPY_RESET_MS = 1_600;

export function useCopy(text: string, resetMs = COPY_RESET_MS): { readonly state: CopyState; readonly copy: () => Promise<boolean> } {
  const [state, setState] = useState<CopyState>("idle");
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = useCallback(async () => {
    const copied = await tryCopyToClipboard(text);
    setState(copied ? "copied" : "failed");
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setState("idle"), resetMs);
    return copied;
  }, [resetMs, text]);
  return { state, copy };
}

export function CopyButton({ value, label = T.copy }: { readonly value: string; readonly label?: string }) {
  const { state, copy } = useCopy(value);
  const tooltip = state === "copied" ? T.copied : state === "failed" ? T.copyFailed : label;
  return (
    <>
      <button type="button" className="inline-flex size-7 items-center justify-center rounded-md text-xs" aria-label={label} title={tooltip} data-state={state} onClick={() => void copy()}>
        {state === "copied" ? "✓" : state === "failed" ? "!" : "⧉"}
      </button>
      <span role="status" className="sr-only">
        {state === "copied" ? T.copiedStatus : state === "failed" ? T.copyFailedStatus : ""}
      </span>
    </>
  );
}
