export * from "./harness-mode-presets.ts";
export * from "./participants.ts";
export * from "./plan-tags.ts";
export * from "./read-only-command-classifier.ts";
export * from "./run-status.ts";
export * from "./slash-command-matcher.ts";
export * from "./stop-notes.ts";
export * from "./system-event-text.ts";
export type * from "./transcript-message.ts";
