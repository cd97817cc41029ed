import { describe, expect, it, vi } from "vitest";

import { SIGN_IN_NOT_CONFIGURED, type AppSession, type AppSessionSnapshot } from "./app-session.ts";
import { callbackLink, session, signInRig, type SignInRig } from "./test-support.ts";

const settle = () => new Promise((done) => setTimeout(done, 0));
const until = (check: () => void) => vi.waitFor(check, { interval: 2 });

async function started(rig: SignInRig): Promise<() => void> {
  const stop = rig.model.start();
  await until(() => expect(rig.model.snapshot.status).not.toBe("loading"));
  await settle();
  return stop;
}

const statusOf = (model: AppSession): Pick<AppSessionSnapshot, "status" | "error"> => ({
  status: model.snapshot.status,
  error: model.snapshot.error,
});

describe("AppSession start", () => {
  it("starts loading, then shows the stored session with a backend", async () => {
    const stored = session("alice");
    const rig = signInRig({ stored });
    expect(rig.model.snapshot.status).toBe("loading");
    await started(rig);
    expect(statusOf(rig.model)).toEqual({ status: "signedIn", error: null });
    expect(rig.model.snapshot.session).toEqual(stored);
    expect(rig.model.snapshot.backend).toBe(rig.backends[0]);
  });

  it("is signed out without a stored session, and shows a load failure as the error", async () => {
    const empty = signInRig();
    await started(empty);
    expect(statusOf(empty.model)).toEqual({ status: "signedOut", error: null });
    expect(empty.model.snapshot.backend).toBeNull();

    const failing = signInRig();
    failing.shell.failNext("secret_get", "The secret could not be read: locked");
    await started(failing);
    expect(statusOf(failing.model)).toEqual({ status: "signedOut", error: "The secret could not be read: locked" });
  });
});

describe("AppSession sign-in", () => {
  it("signs in through the browser and the callback link, storing the session", async () => {
    const rig = signInRig();
    await started(rig);

    await rig.model.signIn();
    expect(statusOf(rig.model)).toEqual({ status: "authenticating", error: null });
    expect(rig.shell.callsOf("auth_begin")).toEqual([{ config: { clientId: "client_test" } }]);

    rig.links.deliver("garbage", callbackLink(" code-1 ", "state-1"));
    await until(() => expect(rig.model.snapshot.status).toBe("signedIn"));
    expect(rig.shell.callsOf("auth_complete")).toEqual([{ code: "code-1", callbackState: "state-1" }]);
    expect(rig.shell.storedSession()).toEqual(session("from-code-1"));
    expect(rig.model.snapshot.backend).toBe(rig.backends[0]);
  });

  it.each([
    ["a code of blanks", callbackLink("   ")],
    ["a link that is not a callback", "mirtolex-console://auth/other?code=c&state=s"],
  ])("ignores %s and stays authenticating", async (_, link) => {
    const rig = signInRig();
    await started(rig);
    await rig.model.signIn();
    rig.links.deliver(link);
    await settle();
    expect(rig.shell.callsOf("auth_complete")).toEqual([]);
    expect(rig.model.snapshot.status).toBe("authenticating");
  });

  it("acts only on the first callback after starting: unsolicited and later ones are dropped", async () => {
    const rig = signInRig();
    await started(rig);
    rig.links.deliver(callbackLink("unsolicited"));
    await settle();
    expect(rig.shell.callsOf("auth_complete")).toEqual([]);
    expect(rig.model.snapshot.status).toBe("signedOut");

    await rig.model.signIn();
    rig.links.deliver(callbackLink("first"));
    await until(() => expect(rig.model.snapshot.status).toBe("signedIn"));
    rig.links.deliver(callbackLink("second"));
    await settle();
    expect(rig.shell.callsOf("auth_complete").map((args) => args.code)).toEqual(["first"]);
    expect(rig.shell.storedSession()).toEqual(session("from-first"));
  });

  it("completes a later sign-in after the session could not be saved", async () => {
    const rig = signInRig();
    await started(rig);
    await rig.model.signIn();
    rig.shell.failNext("secret_set", "The secret could not be stored: keyring locked");
    rig.links.deliver(callbackLink("first"));
    await until(() =>
      expect(statusOf(rig.model)).toEqual({ status: "signedOut", error: "The secret could not be stored: keyring locked" }),
    );
    expect(rig.shell.storedSession()).toBeNull();

    await rig.model.signIn();
    rig.links.deliver(callbackLink("second"));
    await until(() => expect(rig.model.snapshot.status).toBe("signedIn"));
    expect(rig.shell.callsOf("auth_complete").map((args) => args.code)).toEqual(["first", "second"]);
    expect(rig.shell.storedSession()).toEqual(session("from-second"));
  });

  it("turns failures of starting and completing into the error and signed out", async () => {
    const rig = signInRig();
    await started(rig);

    rig.shell.failNext("auth_begin", "The browser could not be opened: no handler");
    await rig.model.signIn();
    expect(statusOf(rig.model)).toEqual({ status: "signedOut", error: "The browser could not be opened: no handler" });
    // The failed start cleared the pending flag.
    rig.links.deliver(callbackLink("late"));
    await settle();
    expect(rig.shell.callsOf("auth_complete")).toEqual([]);

    await rig.model.signIn();
    expect(rig.model.snapshot.error).toBeNull();
    rig.shell.failNext("auth_complete", "The sign-in callback did not match the pending request.");
    rig.links.deliver(callbackLink("mismatched"));
    await until(() =>
      expect(statusOf(rig.model)).toEqual({
        status: "signedOut",
        error: "The sign-in callback did not match the pending request.",
      }),
    );
  });

  it("does not start without a client id", async () => {
    const rig = signInRig({ configured: false });
    await started(rig);
    await rig.model.signIn();
    expect(statusOf(rig.model)).toEqual({ status: "signedOut", error: SIGN_IN_NOT_CONFIGURED });
    expect(rig.shell.callsOf("auth_begin")).toEqual([]);
    rig.model.dismissError();
    expect(rig.model.snapshot.error).toBeNull();
  });
});

describe("AppSession sign-out and store changes", () => {
  it("signs out: the secret is deleted, the backend goes and the cache is cleared", async () => {
    const rig = signInRig({ stored: session("alice") });
    await started(rig);
    rig.model.queryClient.setQueryData(["projects"], ["p1"]);

    await rig.model.endSession();
    expect(statusOf(rig.model)).toEqual({ status: "signedOut", error: null });
    expect(rig.model.snapshot.backend).toBeNull();
    expect(rig.shell.storedSession()).toBeNull();
    expect(rig.model.queryClient.getQueryData(["projects"])).toBeUndefined();
  });

  it("shows a failed sign-out as the error", async () => {
    const rig = signInRig({ stored: session("alice") });
    await started(rig);
    rig.shell.failNext("secret_delete", "The secret could not be deleted: busy");
    await rig.model.endSession();
    expect(rig.model.snapshot.error).toBe("The secret could not be deleted: busy");
  });

  it("makes a new backend only when the access token text changes", async () => {
    const rig = signInRig({ stored: session("alice") });
    await started(rig);
    const first = rig.model.snapshot.backend;

    await rig.tokens.save({ ...session("alice"), issuedAt: 1_800_000_000 });
    expect(rig.model.snapshot.backend).toBe(first);

    await rig.tokens.save(session("bob"));
    expect(rig.model.snapshot.backend).not.toBe(first);
    expect(rig.backends).toHaveLength(2);
  });
});

describe("AppSession deep links", () => {
  it("keeps a project link as the pending route until it is consumed", async () => {
    const rig = signInRig({ stored: session("alice") });
    await started(rig);
    rig.links.deliver("not a url", "mirtolex-console://projects/p1/runs/r1", "mirtolex-console://projects/p2");
    expect(rig.model.snapshot.pendingRoute).toBe("/projects/p1/runs/r1");
    rig.model.consumePendingRoute();
    expect(rig.model.snapshot.pendingRoute).toBeNull();
  });

  it("takes the link that launched the app from the shell once subscribed", async () => {
    const rig = signInRig();
    rig.links.launchLinks = ["mirtolex-console-dev://projects/p9"];
    await started(rig);
    expect(rig.model.snapshot.pendingRoute).toBe("/projects/p9");
  });

  it("shows a failed subscription as the error", async () => {
    const rig = signInRig();
    rig.links.listenFailure = "The event could not be subscribed.";
    await started(rig);
    expect(rig.model.snapshot.error).toBe("The event could not be subscribed.");
  });

  it("removes a subscription that resolves after the stop", async () => {
    const rig = signInRig();
    const release = rig.links.holdSubscription();
    const stop = await started(rig);
    stop();
    release();
    await settle();
    expect(rig.links.listeners.size).toBe(0);

    const running = signInRig();
    await started(running);
    expect(running.links.listeners.size).toBe(1);
  });
});
