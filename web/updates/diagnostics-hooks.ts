// The boot's first step: each capture hook installed in order, each guarded, so one that fails
// costs only itself.

export interface HookStep {
  readonly name: string;
  readonly run: () => unknown;
}

export function hookFailureText(name: string): string {
  return `Error tracking: ${name} failed.`;
}

/** Runs every step in order; a step that throws or rejects writes its warning and the next runs. */
export function runHookSteps(steps: readonly HookStep[], warn: (message: string) => void): Promise<void> {
  const pending: Promise<void>[] = [];
  for (const step of steps) {
    try {
      const result = step.run();
      if (result instanceof Promise) pending.push(result.then(() => undefined, () => warn(hookFailureText(step.name))));
    } catch {
      warn(hookFailureText(step.name));
    }
  }
  return Promise.all(pending).then(() => undefined);
}

export const ANALYTICS_KEY_PREFIX = "ph_";

/** Removes every key left by an earlier analytics start that kept its state in storage. */
export function removeAnalyticsState(storages: readonly (Storage | undefined)[]): void {
  for (const storage of storages) {
    if (!storage) continue;
    const keys: string[] = [];
    for (let index = 0; index < storage.length; index++) {
      const key = storage.key(index);
      if (key?.startsWith(ANALYTICS_KEY_PREFIX)) keys.push(key);
    }
    for (const key of keys) storage.removeItem(key);
  }
}
