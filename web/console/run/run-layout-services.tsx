// The clients the run layout's panes call; the page's module-level clients unless a test page gives its own.
import { createContext, useContext, useMemo, type ReactNode } from "react";

import { primaryApiClients } from "../../api/transport/page-clients.ts";
import type { PrimaryApiClients } from "../../api/transport/primary-api-clients.ts";
import type { TerminalServices } from "../terminal/TerminalPanel.tsx";

export type RunLayoutClients = Pick<PrimaryApiClients, "github" | "identity" | "providerConnections" | "workspaceSnapshots">;

interface RunLayoutServices {
  readonly clients: RunLayoutClients;
  readonly terminal: TerminalServices | undefined;
}

const Context = createContext<RunLayoutServices | null>(null);

/** `terminal` replaces the terminal pane's page services (regional minting, the shell's link opener). */
export function RunLayoutServicesProvider({ clients, terminal, children }: { clients: RunLayoutClients; terminal?: TerminalServices; children: ReactNode }) {
  const value = useMemo(() => ({ clients, terminal }), [clients, terminal]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useRunLayoutClients(): RunLayoutClients {
  return useContext(Context)?.clients ?? primaryApiClients;
}

/** The terminal pane's services, or undefined for the page's own. */
export function useRunLayoutTerminalServices(): TerminalServices | undefined {
  return useContext(Context)?.terminal;
}
