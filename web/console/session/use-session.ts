// The React side of one open run thread: the controller's lifetime, its snapshot, the shown
// transcript and the chat-thread library's external-store runtime with its message queue.
import {
  createMessageQueue,
  useExternalStoreRuntime,
  type AppendMessage,
  type AssistantRuntime,
  type ExternalThreadQueueAdapter,
  type MessageQueueController,
} from "@assistant-ui/react";
import { useEffect, useInsertionEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import type { ThreadEntry } from "../transcript/attention-entries.ts";
import type { ThreadConverterOptions } from "../transcript/thread-converter.ts";
import { createThreadPipeline, EMPTY_ATTENTION, type ThreadPipelineOutput } from "../transcript/thread-pipeline.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { messageText } from "./composer-queue.ts";
import { SessionController } from "./session-controller.ts";
import type { SessionControllerInputs, SessionEnvironment, SessionSnapshot } from "./session-controller-types.ts";

/** Picks the entries that reach the library; the whole list unless a view draws some itself. */
export type RuntimeFeed = (entries: readonly ThreadEntry[], thread: ThreadPipelineOutput) => readonly ThreadEntry[];

export interface SessionHookOptions {
  readonly env?: SessionEnvironment;
  /** Keep it the same function between renders: a new one re-feeds the runtime. */
  readonly feed?: RuntimeFeed;
  readonly converter?: ThreadConverterOptions;
}

export interface SessionView {
  /** Null until the controller is made after the first render. */
  readonly controller: SessionController | null;
  readonly snapshot: SessionSnapshot | null;
  /** Every shown message and attention entry with its converter, whatever reaches the runtime. */
  readonly thread: ThreadPipelineOutput;
  readonly runtime: AssistantRuntime;
  readonly queue: MessageQueueController | null;
}

const noSubscription = () => () => {};
const noSnapshot = () => null;

// The inputs that make a new channel; the others are read when used.
function channelKey(inputs: SessionControllerInputs): readonly unknown[] {
  return [inputs.runId, inputs.threadId, inputs.readOnly === true, inputs.attachSessions, inputs.createConnection];
}

/** The latest value, for callbacks that outlive the render that made them. */
function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useInsertionEffect(() => {
    ref.current = value;
  });
  return ref;
}

/** One controller per run thread, made after mount and disposed when the thread or channel changes. */
export function useSessionController(inputs: SessionControllerInputs, env?: SessionEnvironment): SessionController | null {
  const latest = useLatest(inputs);
  const latestEnv = useLatest(env);
  const [controller, setController] = useState<SessionController | null>(null);
  useEffect(() => {
    // The controller reads its inputs when it uses them, so a new callback needs no new channel.
    const view = new Proxy({} as SessionControllerInputs, { get: (_target, key) => latest.current[key as keyof SessionControllerInputs] });
    const made = new SessionController(view, latestEnv.current);
    setController(made);
    return () => {
      made.dispose();
      setController((current) => (current === made ? null : current));
    };
  }, channelKey(inputs));
  return controller;
}

export function useSessionSnapshot(controller: SessionController | null): SessionSnapshot | null {
  return useSyncExternalStore(controller?.subscribe ?? noSubscription, controller?.getSnapshot ?? noSnapshot);
}

/** The shown transcript of a snapshot over the stored history. */
export function useSessionThread(
  controller: SessionController | null,
  snapshot: SessionSnapshot | null,
  history: readonly TranscriptMessage[],
  harness: string,
  converter?: ThreadConverterOptions,
): ThreadPipelineOutput {
  const latestConverter = useLatest(converter);
  // A new controller is a new thread view, with caches of its own.
  const pipeline = useMemo(() => createThreadPipeline(latestConverter.current), [controller, latestConverter]);
  const state = snapshot?.state;
  const chat = snapshot?.chatState;
  return pipeline({
    history,
    live: state?.transcript.messages ?? [],
    state: state ?? EMPTY_ATTENTION,
    turnActive: snapshot?.turnActive ?? false,
    lastStopReason: state?.lastStopReason ?? null,
    harness,
    currentModelId: chat?.modelState?.currentModelId ?? null,
    routedModelId: chat?.routedModelId ?? null,
  });
}

const queueVersions = new WeakMap<MessageQueueController, number>();

function useQueueVersion(queue: MessageQueueController | null): number {
  return useSyncExternalStore(
    queue
      ? (changed) =>
          queue.subscribe(() => {
            queueVersions.set(queue, (queueVersions.get(queue) ?? 0) + 1);
            changed();
          })
      : noSubscription,
    () => (queue ? (queueVersions.get(queue) ?? 0) : 0),
  );
}

/**
 * The queue the runtime sees: the library's own, except that with durable delivery a message
 * goes to the control plane at once and interrupts only when marked to.
 */
export function sessionQueueAdapter(queue: MessageQueueController, controller: { readonly current: SessionController | null }): ExternalThreadQueueAdapter {
  const own = queue.adapter;
  const bypass = (message: AppendMessage, interrupt: boolean): boolean => {
    const current = controller.current;
    if (!current?.durableDelivery) return false;
    void current.send(messageText(message), interrupt);
    return true;
  };
  return {
    get items() {
      return own.items;
    },
    get steerItems() {
      return own.steerItems;
    },
    enqueue: (message) => {
      if (!bypass(message, false)) own.enqueue(message);
    },
    steer: (message) => {
      if (!bypass(message, message.steer === true)) own.steer(message);
    },
    move: (id, placement) => own.move(id, placement),
    edit: (id, message) => own.edit(id, message),
    remove: (id) => own.remove(id),
    __internal_notifyCancelled: () => own.__internal_notifyCancelled?.(),
  };
}

/** The library's runtime over the thread, fed all entries or what `feed` picks. */
export function useSessionRuntime(
  controller: SessionController | null,
  snapshot: SessionSnapshot | null,
  thread: ThreadPipelineOutput,
  feed?: RuntimeFeed,
): { runtime: AssistantRuntime; queue: MessageQueueController | null } {
  const latestController = useLatest(controller);
  const queue = useMemo(() => (controller ? createMessageQueue(controller.queueDriver) : null), [controller]);
  useEffect(() => {
    if (!controller || !queue) return;
    controller.attachComposerQueue(queue);
    return () => controller.attachComposerQueue(null);
  }, [controller, queue]);
  useQueueVersion(queue);
  const adapter = useMemo(() => (queue ? sessionQueueAdapter(queue, latestController) : undefined), [queue, latestController]);
  // Stable handlers that act on whichever controller is current when they run.
  const handlers = useMemo(
    () => ({
      onNew: async (message: AppendMessage) => {
        // A failure shows as the controller's error line.
        await latestController.current?.send(messageText(message), message.steer === true);
      },
      onCancel: async () => {
        latestController.current?.stopTurn();
      },
      onRespondToToolApproval: (approval: { approvalId: string; approved: boolean; optionId?: string }) => {
        latestController.current?.approveTool(approval);
      },
    }),
    [latestController],
  );
  const messages = useMemo(() => (feed ? feed(thread.entries, thread) : thread.entries), [feed, thread]);
  const runtime = useExternalStoreRuntime<ThreadEntry>({
    messages,
    convertMessage: thread.convertMessage,
    isRunning: snapshot?.turnActive ?? false,
    isDisabled: snapshot ? snapshot.disabled : true,
    isSendDisabled: snapshot ? snapshot.sendingDisabled : true,
    onNew: handlers.onNew,
    onCancel: handlers.onCancel,
    onRespondToToolApproval: handlers.onRespondToToolApproval,
    ...(adapter ? { queue: adapter } : {}),
    extras: { turn: snapshot?.state.turn ?? "idle", phase: snapshot?.status.phase ?? "idle" },
  });
  return { runtime, queue };
}

/** Everything a session view needs of one open run thread. */
export function useSession(
  inputs: SessionControllerInputs & { readonly history: readonly TranscriptMessage[] },
  options: SessionHookOptions = {},
): SessionView {
  const controller = useSessionController(inputs, options.env);
  const snapshot = useSessionSnapshot(controller);
  const thread = useSessionThread(controller, snapshot, inputs.history, inputs.agentHarness ?? "", options.converter);
  const { runtime, queue } = useSessionRuntime(controller, snapshot, thread, options.feed);
  return { controller, snapshot, thread, runtime, queue };
}
