// A working copy of a live transcript for one batch of updates: the messages array, the payload
// map and the tool index are copied at the first change and reused by the rest of the batch,
// and messages created or copied during the batch are edited in place. The input stays as it was.
import type { ToolCallPayload } from "../chat/tool-call-payload.ts";
import type { LiveTranscript, ToolLocation } from "./live-transcript.ts";
import { LayeredMap } from "./layered-map.ts";
import type { TranscriptBlock, TranscriptMessage } from "./transcript-message.ts";

type Writable<T> = { -readonly [K in keyof T]: T[K] };
export type DraftMessage = Writable<Omit<TranscriptMessage, "blocks">> & { blocks: TranscriptBlock[] };

/** Plans are indexed beside tool calls under a key no tool call id can take. */
export function planIndexKey(proposalId: string | undefined): string {
  return `\u0000plan:${proposalId ?? ""}`;
}

export function buildToolIndex(messages: readonly TranscriptMessage[]): Map<string, ToolLocation> {
  const index = new Map<string, ToolLocation>();
  messages.forEach((message, messageIndex) => {
    message.blocks.forEach((block, blockIndex) => {
      if (block.kind === "tool") index.set(block.toolCallId, { messageIndex, blockIndex });
      else if (block.kind === "plan") index.set(planIndexKey(block.proposalId), { messageIndex, blockIndex });
    });
  });
  return index;
}

function locationHolds(messages: readonly TranscriptMessage[], key: string, location: ToolLocation): boolean {
  const block = messages[location.messageIndex]?.blocks[location.blockIndex];
  if (!block) return false;
  if (block.kind === "tool") return block.toolCallId === key;
  return block.kind === "plan" && planIndexKey(block.proposalId) === key;
}

export class TranscriptDraft {
  readonly #base: LiveTranscript;
  #messages: TranscriptMessage[] | undefined;
  /** This batch's payload writes, laid over the base payloads at the end. */
  #payloadWrites: Map<string, ToolCallPayload> | undefined;
  /** A whole index built during the batch, when the base had none that fits. */
  #freshIndex: Map<string, ToolLocation> | undefined;
  /** This batch's index writes over the base index. */
  #indexWrites: Map<string, ToolLocation> | undefined;
  readonly #baseIndex: ReadonlyMap<string, ToolLocation> | undefined;
  readonly #owned = new WeakSet<object>();
  #nextKey: number;
  /** Raised by every change, so callers can tell whether a step touched the transcript. */
  changes = 0;

  constructor(base: LiveTranscript) {
    this.#base = base;
    this.#nextKey = base.nextKey;
    // An index only counts for the very messages array it was built over.
    const given = base.toolIndex;
    this.#baseIndex = given && given.messages === base.messages ? given.locations : undefined;
  }

  get messages(): readonly TranscriptMessage[] {
    return this.#messages ?? this.#base.messages;
  }

  /**
   * Where the transcript's settled part ends. After it stand only prompts sent while the channel
   * was down that wait for their echo: what the channel brings before that echo happened before
   * them, so it goes in ahead of them.
   */
  get end(): number {
    const messages = this.messages;
    let end = messages.length;
    while (end > 0 && messages[end - 1]!.awaitingEcho === true) end -= 1;
    return end;
  }

  /** The last message of the settled part. */
  get lastIndex(): number {
    return this.end - 1;
  }

  get lastMessage(): TranscriptMessage | undefined {
    return this.messages[this.lastIndex];
  }

  /** The next "live-<n>" or "note-<n>" number, taken. */
  takeKey(): number {
    const key = this.#nextKey;
    this.#nextKey += 1;
    this.changes += 1;
    return key;
  }

  payload(toolCallId: string): ToolCallPayload | undefined {
    if (this.#payloadWrites?.has(toolCallId)) return this.#payloadWrites.get(toolCallId);
    return this.#base.payloads.get(toolCallId);
  }

  setPayload(toolCallId: string, payload: ToolCallPayload): void {
    if (this.payload(toolCallId) === payload) return;
    this.#payloadWrites ??= new Map();
    this.#payloadWrites.set(toolCallId, payload);
    this.changes += 1;
  }

  #lookup(key: string): ToolLocation | undefined {
    if (this.#freshIndex) return this.#freshIndex.get(key);
    if (!this.#baseIndex) {
      this.#freshIndex = buildToolIndex(this.messages);
      return this.#freshIndex.get(key);
    }
    if (this.#indexWrites?.has(key)) return this.#indexWrites.get(key);
    return this.#baseIndex.get(key);
  }

  #setLocation(key: string, location: ToolLocation): void {
    if (!this.#freshIndex && !this.#baseIndex) this.#freshIndex = buildToolIndex(this.messages);
    if (this.#freshIndex) this.#freshIndex.set(key, location);
    else (this.#indexWrites ??= new Map()).set(key, location);
  }

  #rebuildIndex(): void {
    this.#freshIndex = buildToolIndex(this.messages);
    this.#indexWrites = undefined;
  }

  /** Where the last block of a tool call (or plan key) stands. */
  locate(key: string): ToolLocation | undefined {
    const location = this.#lookup(key);
    if (!location) return undefined;
    if (locationHolds(this.messages, key, location)) return location;
    // Out of step with the messages (it should never be): rebuild it once.
    this.#rebuildIndex();
    const rebuilt = this.#lookup(key);
    return rebuilt && locationHolds(this.messages, key, rebuilt) ? rebuilt : undefined;
  }

  #writableMessages(): TranscriptMessage[] {
    this.#messages ??= [...this.#base.messages];
    return this.#messages;
  }

  /** The message at `index`, copied once per batch, for editing in place. */
  edit(index: number): DraftMessage {
    const messages = this.#writableMessages();
    const current = messages[index] as TranscriptMessage;
    this.changes += 1;
    if (this.#owned.has(current)) return current as DraftMessage;
    const copy: DraftMessage = { ...current, blocks: [...current.blocks] };
    this.#owned.add(copy);
    messages[index] = copy as TranscriptMessage;
    return copy;
  }

  #indexBlock(messageIndex: number, blockIndex: number, block: TranscriptBlock): void {
    if (block.kind === "tool") this.#setLocation(block.toolCallId, { messageIndex, blockIndex });
    else if (block.kind === "plan") this.#setLocation(planIndexKey(block.proposalId), { messageIndex, blockIndex });
  }

  /** Adds a message at the end of the settled part; a prompt waiting for its echo goes last. */
  push(message: DraftMessage): void {
    const at = message.awaitingEcho === true ? this.messages.length : this.end;
    const messages = this.#writableMessages();
    this.#owned.add(message);
    // Only user prompts wait, and they hold no indexed blocks: nothing after `at` moves in the index.
    messages.splice(at, 0, message as TranscriptMessage);
    this.changes += 1;
    message.blocks.forEach((block, blockIndex) => this.#indexBlock(at, blockIndex, block));
  }

  setBlock(messageIndex: number, blockIndex: number, block: TranscriptBlock): DraftMessage {
    const message = this.edit(messageIndex);
    message.blocks[blockIndex] = block;
    this.#indexBlock(messageIndex, blockIndex, block);
    return message;
  }

  appendBlock(messageIndex: number, block: TranscriptBlock): DraftMessage {
    const message = this.edit(messageIndex);
    message.blocks.push(block);
    this.#indexBlock(messageIndex, message.blocks.length - 1, block);
    return message;
  }

  /** Removes the messages that match; the index is rebuilt, since positions move. */
  removeWhere(matches: (message: TranscriptMessage) => boolean): boolean {
    const kept = this.messages.filter((message) => !matches(message));
    if (kept.length === this.messages.length) return false;
    this.#messages = kept;
    this.#rebuildIndex();
    this.changes += 1;
    return true;
  }

  /** The transcript as it now stands; the very input when nothing changed. */
  finish(): LiveTranscript {
    if (this.changes === 0) return this.#base;
    const messages = this.messages;
    const payloads = this.#payloadWrites ? LayeredMap.from(this.#base.payloads).with(this.#payloadWrites) : this.#base.payloads;
    const locations = this.#freshIndex
      ? LayeredMap.from(this.#freshIndex)
      : this.#baseIndex && this.#indexWrites
        ? LayeredMap.from(this.#baseIndex).with(this.#indexWrites)
        : this.#baseIndex;
    return { messages, nextKey: this.#nextKey, payloads, ...(locations ? { toolIndex: { messages, locations } } : {}) };
  }
}
