// What the message box says and allows, from the session's channel, role and turn.
import type { AttachPhase } from "../chat/attach-status.ts";
import { platformWords } from "../../frame/platform-words.ts";
import { keyboardPlatform } from "../../ui/lib/hotkeys.ts";
import { ComposerTexts as T } from "./composer-texts.ts";

export type ComposerPhase = AttachPhase | "reconnecting";

export interface ComposerStateInput {
  readonly mode: "remote";
  readonly phase: ComposerPhase;
  readonly role: "controller" | "observer";
  readonly canTakeControl: boolean;
  readonly turnActive: boolean;
  readonly paused: boolean;
  readonly resuming: boolean;
  readonly wakesOnSend: boolean;
  readonly presenceReported: boolean;
  /** Display name of another user who drives the turn. */
  readonly driver?: string;
}

export type ComposerState =
  | { readonly kind: "waking" | "asleep" | "resuming" | "paused" | "viewer" | "ready" }
  | { readonly kind: "observer"; readonly canTakeControl: boolean }
  | { readonly kind: "turn_active"; readonly driver?: string }
  | { readonly kind: "connecting"; readonly phase: ComposerPhase };

export type MidTurnDelivery = "next_step" | string | null | undefined;

export function composerState(input: ComposerStateInput): ComposerState {
  if (input.paused && input.wakesOnSend) return { kind: input.resuming ? "waking" : "asleep" };
  if (input.paused) return { kind: input.resuming ? "resuming" : "paused" };
  if (input.phase === "ready") {
    if (input.role === "observer") {
      return input.presenceReported ? { kind: "viewer" } : { kind: "observer", canTakeControl: input.canTakeControl };
    }
    if (input.turnActive) return input.driver ? { kind: "turn_active", driver: input.driver } : { kind: "turn_active" };
    return { kind: "ready" };
  }
  return { kind: "connecting", phase: input.phase };
}

export function composerAcceptsInput(state: ComposerState): boolean {
  return state.kind === "ready" || state.kind === "turn_active" || state.kind === "asleep" || state.kind === "waking";
}

/** Platform texts of Apple's systems, where the command key is Cmd. */
export function isApplePlatform(platform: string = globalThis.navigator?.platform ?? ""): boolean {
  return keyboardPlatform(platform) === "mac";
}

/** "Cmd+" reads as the platform's command key ("Ctrl+" away from Apple's systems). */
export function platformText(text: string, apple: boolean): string {
  return text.replaceAll("Cmd+", `${platformWords(apple ? "mac" : "other").commandKey}+`);
}

export function composerPlaceholder(
  state: ComposerState,
  hasCommands: boolean,
  planActive: boolean,
  canQueue: boolean,
  midTurnDelivery: MidTurnDelivery,
  coarsePointer: boolean,
): string {
  const nextStep = midTurnDelivery === "next_step";
  switch (state.kind) {
    case "ready":
    case "asleep":
      if (state.kind === "ready" && planActive) return T.planPlaceholder;
      if (coarsePointer) return hasCommands ? T.messageCoarseCommands : T.messageCoarse;
      return hasCommands ? T.messageCommands : T.message;
    case "turn_active":
      if (state.driver) {
        if (!canQueue) return T.driverWait(state.driver);
        return coarsePointer ? T.driverQueueCoarse(state.driver) : T.driverQueue(state.driver);
      }
      if (!canQueue) return T.working;
      if (coarsePointer) return nextStep ? T.nextStepCoarse : T.nextTurnCoarse;
      return nextStep ? T.nextStep : T.nextTurn;
    case "observer":
      return state.canTakeControl ? T.observerCanTake : T.observer;
    case "viewer":
      return T.viewer;
    case "paused":
      return T.paused;
    case "resuming":
      return canQueue ? T.resumingQueue : T.resuming;
    case "waking":
      return T.waking;
    case "connecting":
      if (state.phase === "error") return T.connectError;
      if (state.phase === "closed") return T.connectClosed;
      if (state.phase === "offline") return T.connectOffline;
      return canQueue ? T.connectQueue : T.connectWait;
  }
}

export function composerBanner(state: ComposerState, planActive: boolean, canQueue: boolean): string | undefined {
  switch (state.kind) {
    case "observer":
      return state.canTakeControl ? T.bannerObserverCanTake : T.bannerObserver;
    case "viewer":
      return T.bannerViewer;
    case "turn_active":
      if (state.driver) return canQueue ? T.bannerDriverQueue(state.driver) : T.bannerDriver(state.driver);
      return canQueue ? undefined : T.bannerSendPaused;
    case "ready":
      return planActive ? T.bannerPlan : undefined;
    case "paused":
      return T.bannerPaused;
    case "resuming":
      return T.bannerResuming;
    case "asleep":
      return T.bannerAsleep;
    case "waking":
      return T.bannerWaking;
    case "connecting":
      return undefined;
  }
}
