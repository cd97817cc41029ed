// The composer's draft hook over the stored drafts.
import { useCallback, useEffect, useRef, useState } from "react";

import { readDraft, sweepDrafts, writeDraft, type DraftOptions } from "./composer-drafts.ts";

/**
 * The draft of one key. The text is held together with the key it belongs to, so a change made
 * just before a key switch is never written under the new key.
 */
export function useComposerDraft(key: string, options: DraftOptions = {}): [string, (text: string) => void] {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const clock = () => (optionsRef.current.now ?? Date.now)();
  const [held, setHeld] = useState<{ key: string; text: string }>({ key, text: "" });
  const typed = useRef(false);
  const mounted = useRef(false);

  useEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      sweepDrafts(clock(), optionsRef.current);
      let current = true;
      queueMicrotask(() => {
        if (!current || typed.current) return;
        const stored = readDraft(key, clock(), optionsRef.current);
        setHeld((previous) => (previous.key === key && previous.text === "" ? { key, text: stored } : previous));
      });
      return () => {
        current = false;
      };
    }
    setHeld((previous) => (previous.key === key ? previous : { key, text: readDraft(key, clock(), optionsRef.current) }));
    return undefined;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const setText = useCallback(
    (text: string) => {
      typed.current = true;
      setHeld({ key, text });
      writeDraft(key, text, (optionsRef.current.now ?? Date.now)(), optionsRef.current);
    },
    [key],
  );

  // Until the key's own draft is in, the old key's text is not shown under the new key.
  const text = held.key === key ? held.text : readDraft(key, clock(), options);
  return [text, setText];
}
