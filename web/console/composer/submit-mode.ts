// Which action the send button takes.
import { ComposerTexts } from "./composer-texts.ts";

export type SubmitPrimary = "waiting_files" | "send_when_ready" | "queue" | "stop" | "label" | "send";

export interface SubmitModeInput {
  readonly busy: boolean;
  readonly ready: boolean;
  readonly canQueue: boolean;
  readonly canSubmit: boolean;
  readonly attachmentPending: boolean;
  readonly attachmentSendQueued: boolean;
  readonly hasSubmitLabel: boolean;
}

export interface SubmitMode {
  readonly primary: SubmitPrimary;
  readonly secondaryStop: boolean;
}

function primaryOf(input: SubmitModeInput): SubmitPrimary {
  if (input.attachmentSendQueued) return "waiting_files";
  if (input.attachmentPending && input.canSubmit) return "send_when_ready";
  if ((input.busy || !input.ready) && input.canQueue && input.canSubmit) return "queue";
  if (input.busy && input.ready) return "stop";
  if (input.hasSubmitLabel) return "label";
  return "send";
}

export function submitMode(input: SubmitModeInput): SubmitMode {
  const primary = primaryOf(input);
  return { primary, secondaryStop: input.busy && input.ready && primary !== "stop" };
}

/** The send and queue labels the session composer gives its button. */
export function submitLabels(mode: SubmitMode, queueLabel: string): { readonly sendLabel: string; readonly queueLabel: string } {
  const special =
    mode.primary === "waiting_files" ? ComposerTexts.waitingFiles : mode.primary === "send_when_ready" ? ComposerTexts.sendWhenReady : undefined;
  return { sendLabel: special ?? ComposerTexts.sendMessage, queueLabel: special ?? queueLabel };
}
