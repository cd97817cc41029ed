// The view's one controller for its run thread: made on mount, disposed on unmount, read as an
// external store.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";

import { SessionController, type SessionControllerInputs, type SessionEnvironment, type SessionSnapshot } from "./session-controller.ts";

const noSubscription = () => () => {};
const noSnapshot = () => null;

export function useViewController(
  inputs: SessionControllerInputs,
  env: SessionEnvironment | undefined,
): { controller: SessionController | null; snapshot: SessionSnapshot | null } {
  const latest = useRef({ inputs, env });
  latest.current = { inputs, env };
  const [controller, setController] = useState<SessionController | null>(null);
  const { runId, threadId, readOnly } = inputs;
  useEffect(() => {
    const made = new SessionController(latest.current.inputs, latest.current.env);
    setController(made);
    return () => {
      made.dispose();
      setController(null);
    };
  }, [runId, threadId, readOnly]);
  const snapshot = useSyncExternalStore(controller?.subscribe ?? noSubscription, controller?.getSnapshot ?? noSnapshot);
  return { controller, snapshot };
}
