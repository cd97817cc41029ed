// What the session view needs from outside the React tree: the attach-session minting of a
// region, and the module-level operations. Tests pass their own.
import { createContext, useContext, type ReactNode } from "react";

import { primaryOperations } from "../../api/facade/page-facade.ts";
import type { PrimaryOperations } from "../../api/facade/primary-operations.ts";
import { apiOriginRouter } from "../../api/origins/environment.ts";
import { authorizedFetch } from "../../api/transport/page-clients.ts";
import { createAttachSessionApi, type AttachSessionApi } from "../chat/attach-session-api.ts";

export interface SessionViewServices {
  /** Attach sessions on the regional API origin of a region code. */
  attachSessionApi(region: string): AttachSessionApi;
  readonly operations: PrimaryOperations;
}

export const pageSessionViewServices: SessionViewServices = {
  attachSessionApi: (region) => createAttachSessionApi({ baseUrl: apiOriginRouter.regional(region), fetch: authorizedFetch }),
  operations: primaryOperations,
};

const Context = createContext<SessionViewServices | null>(null);

export function SessionViewServicesProvider({ services, children }: { services: SessionViewServices; children: ReactNode }) {
  return <Context.Provider value={services}>{children}</Context.Provider>;
}

export function useSessionViewServices(): SessionViewServices {
  return useContext(Context) ?? pageSessionViewServices;
}
