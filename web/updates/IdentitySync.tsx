import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo } from "react";

import type { SessionModel } from "../api/models/api-model-mapper.ts";
import { useApp } from "../auth/AppProvider.tsx";
import { setTelemetryAccount, type TelemetryAccount } from "./telemetry-bridge.ts";

/** The account of a resolved session: its name from first and last name, its active organisation. */
export function telemetryAccount(session: SessionModel): TelemetryAccount | null {
  const { user } = session;
  if (!user) return null;
  const organization = session.organizations.find((entry) => entry.id === session.activeOrganizationId);
  return {
    id: user.id,
    email: user.email,
    name: `${user.firstName} ${user.lastName}`.trim(),
    organization: organization ? { id: organization.id } : null,
  };
}

/** Tells the telemetry who is signed in; mounted once by the root layout. */
export function IdentitySync({ report = setTelemetryAccount }: { readonly report?: (account: TelemetryAccount | null) => void }) {
  const { status, backend } = useApp();
  const session = useQuery({
    queryKey: ["session", backend?.mode ?? ""],
    queryFn: () => backend!.resolveSession(),
    enabled: backend !== null,
  });
  const account = useMemo(() => (backend && session.data ? telemetryAccount(session.data) : null), [backend, session.data]);
  useEffect(() => {
    if (account) report(account);
  }, [account, report]);
  useEffect(() => {
    if (status === "signedOut") report(null);
  }, [status, report]);
  return null;
}
