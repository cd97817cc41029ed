// What the rows read from the session around them. The session view fills it from its context;
// outside a session view every field has an inert default.
import { createContext, useContext, type ReactNode } from "react";

import { listedHarnessLabel } from "../composer/harness-labels.ts";
import type { PartRendererTable } from "./part-renderers.tsx";

export interface RowEnvironment {
  readonly agentName: string;
  readonly me: string;
  /** Someone else is present, or a teammate wrote in this transcript. */
  readonly shared: boolean;
  readonly personName: (userId: string) => string | undefined;
  /** The harness's label, or the empty text when it has none: never the raw id. */
  readonly harnessLabel: (harness: string) => string;
  readonly modelLabel: (model: string) => string;
  readonly now: () => number;
  readonly turnStartedAt: number | null;
  readonly asleep: boolean;
  readonly waking: boolean;
  /** The wake phase, already worded. */
  readonly wakeLabel: string;
  readonly forkFromMessage?: (messageId: string) => ReactNode;
  readonly editFromMessage?: (forkMessageId: string | undefined, text: string) => ReactNode;
  /** Renderers that later steps put in place of the fallbacks, by part type. */
  readonly parts: PartRendererTable;
}

export const DEFAULT_ROW_ENVIRONMENT: RowEnvironment = Object.freeze({
  agentName: "Agent",
  me: "",
  shared: false,
  personName: () => undefined,
  harnessLabel: listedHarnessLabel,
  modelLabel: (model: string) => model,
  now: () => Date.now(),
  turnStartedAt: null,
  asleep: false,
  waking: false,
  wakeLabel: "",
  parts: {},
});

const RowEnvironmentContext = createContext<RowEnvironment>(DEFAULT_ROW_ENVIRONMENT);

export const RowEnvironmentProvider = RowEnvironmentContext.Provider;

export function useRowEnvironment(): RowEnvironment {
  return useContext(RowEnvironmentContext);
}
