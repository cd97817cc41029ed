// What the launch page reaches outside the React tree: the module-level operations and the
// identity and GitHub clients of the primary origin. Tests pass their own.
import { createContext, useContext, type ReactNode } from "react";

import { primaryOperations } from "../../api/facade/page-facade.ts";
import type { PrimaryOperations } from "../../api/facade/primary-operations.ts";
import { primaryApiClients } from "../../api/transport/page-clients.ts";
import type { PrimaryApiClients } from "../../api/transport/primary-api-clients.ts";

export interface LaunchServices {
  readonly operations: PrimaryOperations;
  readonly clients: Pick<PrimaryApiClients, "identity" | "github" | "providerConnections">;
}

export const pageLaunchServices: LaunchServices = { operations: primaryOperations, clients: primaryApiClients };

const Context = createContext<LaunchServices | null>(null);

export function LaunchServicesProvider({ services, children }: { services: LaunchServices; children: ReactNode }) {
  return <Context.Provider value={services}>{children}</Context.Provider>;
}

export function useLaunchServices(): LaunchServices {
  return useContext(Context) ?? pageLaunchServices;
}
