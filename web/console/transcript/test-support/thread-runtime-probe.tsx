// Runs records through the chat-thread library's external-store runtime and reads the thread back.
import { useExternalStoreRuntime, type AssistantRuntime, type ThreadMessage } from "@assistant-ui/react";
import { act, render } from "@testing-library/react";
import { useEffect } from "react";

import type { ThreadRecord } from "../thread-record.ts";

export interface RuntimeInput<T> {
  readonly messages: readonly T[];
  readonly convertMessage: (message: T, index: number) => ThreadRecord;
  readonly isRunning?: boolean;
}

// The probe component is not generic: the runtime only needs message objects it can key on.
function erased<T extends object>(input: RuntimeInput<T>): RuntimeInput<object> {
  return input as unknown as RuntimeInput<object>;
}

function Probe({ input, onRuntime }: { input: RuntimeInput<object>; onRuntime: (runtime: AssistantRuntime) => void }) {
  const runtime = useExternalStoreRuntime({
    messages: input.messages,
    convertMessage: input.convertMessage,
    isRunning: input.isRunning ?? false,
    onNew: async () => {},
  });
  useEffect(() => onRuntime(runtime), [runtime, onRuntime]);
  return null;
}

/** A mounted runtime whose input can be replaced, as a re-render of the session view would. */
export interface MountedThread<T> {
  messages(): readonly ThreadMessage[];
  update(input: RuntimeInput<T>): void;
  unmount(): void;
}

export function mountThread<T extends object>(input: RuntimeInput<T>): MountedThread<T> {
  let runtime: AssistantRuntime | undefined;
  const onRuntime = (next: AssistantRuntime) => {
    runtime = next;
  };
  const view = render(<Probe input={erased(input)} onRuntime={onRuntime} />);
  return {
    messages: () => {
      if (!runtime) throw new Error("the runtime did not mount");
      return runtime.thread.getState().messages;
    },
    update: (next) => {
      act(() => view.rerender(<Probe input={erased(next)} onRuntime={onRuntime} />));
    },
    unmount: () => view.unmount(),
  };
}

/** The thread the library builds from one set of records. */
export function threadOf<T extends object>(input: RuntimeInput<T>): readonly ThreadMessage[] {
  const mounted = mountThread(input);
  try {
    return mounted.messages();
  } finally {
    mounted.unmount();
  }
}
