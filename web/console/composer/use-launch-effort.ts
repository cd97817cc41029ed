// The dock's hook over the launch-effort runner.
import { useEffect, useMemo, useRef } from "react";

import { launchEffortStore, type LaunchEffortStore } from "../launch/launch-effort-store.ts";
import { LaunchEffortRunner, type LaunchEffortInput } from "./launch-effort.ts";

export function useLaunchEffort(
  runId: string,
  input: LaunchEffortInput,
  apply: (effortId: string) => boolean | void,
  store: LaunchEffortStore | undefined,
): LaunchEffortRunner {
  const applyRef = useRef(apply);
  applyRef.current = apply;
  const runner = useMemo(() => new LaunchEffortRunner(runId, store ?? launchEffortStore(), (id) => applyRef.current(id)), [runId, store]);
  const { chatState, phase, turnActive } = input;
  useEffect(() => runner.observe({ chatState, phase, turnActive }), [runner, chatState, phase, turnActive]);
  return runner;
}
