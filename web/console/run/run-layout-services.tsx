// The clients the run layout's panes call; the page's module-level clients unless a test page gives its own.
import { createContext, useContext, type ReactNode } from "react";

import { primaryApiClients } from "../../api/transport/page-clients.ts";
import type { PrimaryApiClients } from "../../api/transport/primary-api-clients.ts";

export type RunLayoutClients = Pick<PrimaryApiClients, "github" | "identity" | "providerConnections" | "workspaceSnapshots">;

const Context = createContext<RunLayoutClients | null>(null);

export function RunLayoutServicesProvider({ clients, children }: { clients: RunLayoutClients; children: ReactNode }) {
  return <Context.Provider value={clients}>{children}</Context.Provider>;
}

export function useRunLayoutClients(): RunLayoutClients {
  return useContext(Context) ?? primaryApiClients;
}
