// The people, secrets and checks the telemetry end-to-end tests share: two accounts whose e-mail
// addresses and names must never reach a collector, error texts that carry secrets, and what
// the collectors' records must and must not hold.
import { expect } from "vitest";

import type { ControlPlane } from "../../testing/control-plane/index.ts";
import type { AnalyticsEvent, CrashEnvelope, TelemetryCollectors } from "../../testing/telemetry/telemetry-collectors.ts";
import { IdentityService, Role } from "../../web/api/gen/mirtolex/identity/v1/identity_pb.ts";
import type { SidebarWorld } from "../sidebar/sidebar-world.ts";

export const PEOPLE = {
  user_ada: { email: "ada.lovelace@example.com", firstName: "Ada", lastName: "Lovelace" },
  user_bob: { email: "bob.babbage@example.org", firstName: "Robert", lastName: "Babbage" },
} as const;

/** Texts that must never appear in anything recorded. */
export const NEVER_SENT = [
  ...Object.values(PEOPLE).flatMap((person) => [person.email, `${person.firstName} ${person.lastName}`, person.lastName]),
  "sk-live-telemetry-bearer-0123456789",
  "/home/ada",
  "code=SECRET",
];

/** An error text holding a bearer token, an e-mail address, a home path and a URL query. */
export function secretText(label: string): string {
  return `${label}: sent Bearer sk-live-telemetry-bearer-0123456789 for ${PEOPLE.user_ada.email} reading /home/ada/notes/plan.txt via https://callback.example.test/done?code=SECRET42`;
}

/** The identity answer by the token's subject, so each account signs in as itself. */
export function serveTwoAccounts(plane: ControlPlane, world: SidebarWorld): void {
  plane.handle(IdentityService, {
    resolveSession: (_request, context) => {
      const token = context.requestHeader.get("authorization")?.replace(/^Bearer /, "") ?? "";
      const claims = JSON.parse(Buffer.from(token.split(".")[1] ?? "", "base64url").toString() || "{}") as { sub?: string; org_id?: string };
      const userId = (claims.sub ?? "user_ada") as keyof typeof PEOPLE;
      const person = PEOPLE[userId] ?? PEOPLE.user_ada;
      const current = world.organizations.find((organization) => organization.workosOrgId === claims.org_id);
      const member = { orgId: current?.id ?? "", workosUserId: userId, email: person.email, role: Role.ADMIN, firstName: person.firstName, lastName: person.lastName };
      return {
        ...(current ? { organization: current, member } : {}),
        availableOrgs: world.organizations.map((organization) => ({ organization, member: { ...member, orgId: organization.id } })),
        user: { workosUserId: userId, ...person },
      };
    },
  });
}

/** The event's user, or undefined when it names none (the SDK sends {} once the user is cleared). */
export function crashUser(event: Record<string, unknown>): { id?: string } | undefined {
  const user = event.user as Record<string, unknown> | undefined;
  return user && Object.keys(user).length > 0 ? user : undefined;
}

export function crashEvents(envelopes: readonly CrashEnvelope[]): Record<string, unknown>[] {
  return envelopes.flatMap((envelope) =>
    envelope.items.filter((item) => item.header.type === "event").map((item) => item.payload as Record<string, unknown>),
  );
}

/** The checks every recorded crash event must pass: only the id, the organisation tag, scrubbed texts. */
export function expectScrubbedCrashEvents(events: readonly Record<string, unknown>[], organizationId: string): void {
  expect(events.length).toBeGreaterThan(0);
  for (const event of events) {
    expect(event).not.toHaveProperty("extra");
    const user = crashUser(event);
    if (user !== undefined) expect(user).toEqual({ id: expect.stringMatching(/^user_(ada|bob)$/) });
    const tags = (event.tags ?? {}) as Record<string, string>;
    expect(tags.organization_id).toBe(user === undefined ? undefined : organizationId);
    const breadcrumbs = (event.breadcrumbs ?? []) as { category?: string }[];
    expect(breadcrumbs.filter((crumb) => crumb.category?.startsWith("ui."))).toEqual([]);
  }
  const signedIn = events.filter((event) => crashUser(event) !== undefined);
  expect(signedIn.length).toBeGreaterThan(0);
  const texts = JSON.stringify(events);
  expect(texts).toContain("Bearer [redacted]");
  expect(texts).toContain("[email]");
  expect(texts).toContain("~/notes/plan.txt");
  expect(texts).toContain("https://callback.example.test/done");
}

/** Page views name patterns; "error_shown" carries its fields; every event names only ids. */
export function expectAnalytics(events: readonly AnalyticsEvent[], organizationId: string): void {
  const views = events.filter((event) => event.event === "$pageview");
  expect(views.length).toBeGreaterThan(0);
  for (const view of views) expect(view.properties.$pathname).toMatch(/^\/(?:projects(?:\/\[projectId\](?:\/runs\/\[runId\])?)?)?$/);
  expect(views.map((view) => view.properties.$pathname)).toContain("/projects/[projectId]/runs/[runId]");
  const shown = events.filter((event) => event.event === "error_shown");
  expect(shown.length).toBeGreaterThan(0);
  for (const event of shown) {
    expect(event.properties).toMatchObject({
      error_id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      error_type: expect.any(String),
      mechanism: expect.any(String),
      severity: expect.stringMatching(/^(warning|error|fatal)$/),
      handled: expect.any(Boolean),
    });
  }
  expect(events.some((event) => (event.properties.$groups as Record<string, string> | undefined)?.organization === organizationId)).toBe(true);
  for (const event of events) {
    expect(event.properties.client).toBe("console");
    expect(event.properties.app_version).toEqual(expect.any(String));
    expect(String(event.properties.distinct_id ?? event.distinct_id)).toMatch(/^user_(ada|bob)$|^[0-9a-f-]{36}$/);
    const groups = event.properties.$groups as Record<string, string> | undefined;
    if (groups) expect(groups).toEqual({ organization: organizationId });
  }
}

export function expectNothingPersonal(collectors: TelemetryCollectors): void {
  const everything = collectors.everything();
  for (const text of NEVER_SENT) expect(everything, text).not.toContain(text);
}
