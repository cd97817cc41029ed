// Names the harness and model on live assistant replies, which the channel sends unlabelled.
import { createPrefixMap } from "./prefix-map.ts";
import type { TranscriptMessage } from "./transcript-message.ts";

type Messages = readonly TranscriptMessage[];
type AgentLabel = NonNullable<TranscriptMessage["agent"]>;

export interface AgentLabelSource {
  readonly harness: string;
  /** The chat's current model id. */
  readonly currentModelId?: string | null;
  /** The model the service routed the last turn to. */
  readonly routedModelId?: string | null;
  /** The stored thread, whose latest labelled message names a model when the chat does not. */
  readonly history: Messages;
}

function isKnownModel(model: string | null | undefined): model is string {
  return typeof model === "string" && model !== "" && model !== "auto";
}

const historyModels = new WeakMap<Messages, string | undefined>();

function latestStoredModel(history: Messages): string | undefined {
  if (historyModels.has(history)) return historyModels.get(history);
  let model: string | undefined;
  for (let index = history.length - 1; index >= 0 && model === undefined; index--) {
    const named = history[index]?.agent?.model;
    if (typeof named === "string" && named !== "") model = named;
  }
  historyModels.set(history, model);
  return model;
}

export function labelModel(source: AgentLabelSource): string {
  if (isKnownModel(source.currentModelId)) return source.currentModelId;
  if (isKnownModel(source.routedModelId)) return source.routedModelId;
  return latestStoredModel(source.history) ?? source.currentModelId ?? "";
}

interface Labelled {
  readonly label: AgentLabel;
  readonly copy: TranscriptMessage;
}

/**
 * A labeller for one session view. Each message keeps its labelled copy, so a message that did
 * not change stays the same object; a label given while the model was unknown is replaced once
 * one is known.
 */
export function createAgentLabeler(): (shown: Messages, live: Messages, source: AgentLabelSource) => Messages {
  const labelled = new WeakMap<TranscriptMessage, Labelled>();
  const map = createPrefixMap<TranscriptMessage, TranscriptMessage>();
  // Only live messages get labels, and live messages are never stored ones: everything before
  // the first live message of the last call keeps its output.
  let firstLive = 0;
  return (shown, live, source) => {
    const liveMessages = new Set(live);
    const model = labelModel(source);
    const reusableBefore = firstLive;
    firstLive = Infinity;
    let changed = false;
    const result = map(
      shown,
      (message, index, out) => {
        if (!liveMessages.has(message)) return void out.push(message);
        firstLive = Math.min(firstLive, index);
        if (message.author !== "assistant" || message.agent) return void out.push(message);
        changed = true;
        const cached = labelled.get(message);
        if (cached && (isKnownModel(cached.label.model) || !isKnownModel(model))) return void out.push(cached.copy);
        const label = { harness: source.harness, model };
        const copy = { ...message, agent: label };
        labelled.set(message, { label, copy });
        out.push(copy);
      },
      reusableBefore,
    );
    if (firstLive === Infinity) firstLive = Math.min(reusableBefore, shown.length);
    return changed ? result : shown;
  };
}
