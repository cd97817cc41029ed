import { describe, expect, it, vi } from "vitest";

import { RefreshRejectedError, type StoredAuthSession } from "../api/index.ts";
import { SWITCH_ORGANIZATION_FAILED } from "./sign-in-bridge.ts";
import { session, signInRig } from "./test-support.ts";

describe("switchOrganization", () => {
  it.each<[string, (current: StoredAuthSession, organization?: string) => Promise<StoredAuthSession>, string | null]>([
    ["the service grants the organisation", async (_, organization) => session("switched", organization), null],
    ["the service refreshes the current organisation instead", async () => session("same", "org-a"), SWITCH_ORGANIZATION_FAILED],
    ["the service refuses the refresh", async () => Promise.reject(new RefreshRejectedError("refused")), SWITCH_ORGANIZATION_FAILED],
  ])("when %s", async (_, refresh, failure) => {
    const rig = signInRig({ stored: session("alice", "org-a"), refresh: vi.fn(refresh) });
    rig.model.start();
    await vi.waitFor(() => expect(rig.model.snapshot.status).toBe("signedIn"), { interval: 2 });

    const switched = rig.bridge.switchOrganization("org-b");
    if (failure === null) await expect(switched).resolves.toBeUndefined();
    else await expect(switched).rejects.toThrow(failure);
  });

  it("stays signed in with the current organisation when the new one is refused", async () => {
    const rig = signInRig({ stored: session("alice", "org-a"), refresh: async () => session("again", "org-a") });
    rig.model.start();
    await vi.waitFor(() => expect(rig.model.snapshot.status).toBe("signedIn"), { interval: 2 });

    await expect(rig.bridge.switchOrganization("org-b")).rejects.toThrow(SWITCH_ORGANIZATION_FAILED);
    expect(rig.model.snapshot.status).toBe("signedIn");
    expect(rig.shell.storedSession()).toEqual(session("again", "org-a"));
  });
});

describe("beginSignIn", () => {
  it("holds the pending flag from the start until the start fails", async () => {
    const rig = signInRig();
    const started = rig.bridge.beginSignIn();
    expect(rig.bridge.pending).toBe(true);
    await started;
    expect(rig.bridge.pending).toBe(true);

    rig.shell.failNext("auth_begin", "A sign-in is already in progress.");
    await expect(rig.bridge.beginSignIn()).rejects.toBe("A sign-in is already in progress.");
    expect(rig.bridge.pending).toBe(false);
  });
});
