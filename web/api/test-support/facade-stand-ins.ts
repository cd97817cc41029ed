// Two control-plane stand-ins for the facade's tests: the primary origin (region "us") and
// the regional origin of region "in", with the facade and the module-level operations wired
// to them as the page wires them.
import type { DescService } from "@bufbuild/protobuf";
import type { ServiceImpl } from "@connectrpc/connect";

import {
  createTrustingFetch,
  startControlPlane,
  type ControlPlane,
  type RecordedCall,
} from "../../../testing/control-plane";
import { ApiOriginRouter } from "../origins/api-origin-router.ts";
import { createAuthorizedFetch } from "../transport/authorized-fetch.ts";
import { DashboardApiClient } from "../facade/dashboard-api-client.ts";
import { createPrimaryApiClients } from "../transport/primary-api-clients.ts";
import { createPrimaryOperations, type PrimaryOperations } from "../facade/primary-operations.ts";
import type { Timers } from "../transport/timers.ts";

export const ACCESS_TOKEN = "access-token-of-the-test";
export const REGIONAL_PROJECT = Object.freeze({ id: "proj_in", regionCode: "in" });

export type PlaneName = "primary" | "region";

export interface FacadeStandIns {
  readonly planes: Readonly<Record<PlaneName, ControlPlane>>;
  readonly router: ApiOriginRouter;
  readonly fetch: typeof fetch;
  facade(options?: { timers?: Timers }): DashboardApiClient;
  readonly operations: PrimaryOperations;
  /** Scripts a method the same way on both origins, so a call sent to the wrong one still answers. */
  respond<S extends DescService>(service: S, script: Partial<ServiceImpl<S>>): void;
  /** "<plane> <Method>" for every call received so far, in order per plane. */
  callsByPlane(): Record<PlaneName, string[]>;
  lastCall(plane: PlaneName, method: string): RecordedCall | undefined;
  reset(): void;
  close(): Promise<void>;
}

export async function startFacadeStandIns(): Promise<FacadeStandIns> {
  const [primary, region] = await Promise.all([startControlPlane(), startControlPlane()]);
  const planes = { primary, region };
  const fetch = createTrustingFetch(primary.caCertificate);
  const router = new ApiOriginRouter({
    primaryOrigin: primary.origin,
    regionalOrigins: { us: primary.origin, in: region.origin },
    allowInsecureLocalhost: false,
  });
  const tokens = { getAccessToken: async () => ACCESS_TOKEN };
  const operations = createPrimaryOperations(
    createPrimaryApiClients({ origin: router.primary(), fetch: createAuthorizedFetch({ tokens, fetch }) }),
  );
  return {
    planes,
    router,
    fetch,
    operations,
    facade: (options = {}) => new DashboardApiClient({ router, tokens, fetch, ...options }),
    respond(service, script) {
      primary.handle(service, script);
      region.handle(service, script);
    },
    callsByPlane: () => ({
      primary: primary.calls.map((call) => call.method),
      region: region.calls.map((call) => call.method),
    }),
    lastCall: (plane, method) => planes[plane].calls.findLast((call) => call.method === method),
    reset() {
      primary.reset();
      region.reset();
    },
    close: async () => {
      await Promise.all([primary.close(), region.close()]);
    },
  };
}
