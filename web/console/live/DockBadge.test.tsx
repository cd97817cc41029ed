// The badge over the control-plane stand-in's inbox, with a bridge that records the shell calls.
import { act, cleanup, render } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { createMessageFeed, type MessageFeed } from "../../../testing/control-plane";
import { eventually } from "../../../testing/eventually.ts";
import { createAppQueryClient } from "../../api/facade/app-query-client.ts";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import {
  RunService,
  SessionInboxGroup,
  type WatchSessionInboxResponse,
} from "../../api/gen/mirtolex/run/v1/run_pb.ts";
import type { InboxModel } from "../../api/models/page-records.ts";
import { startFacadeStandIns, type FacadeStandIns } from "../../api/test-support/facade-stand-ins.ts";
import { AppProvider } from "../../auth/AppProvider.tsx";
import { AppSession } from "../../auth/app-session.ts";
import { AppIconBadge, BADGE_WARNING, DockBadge, badgeCount, inboxPollPeriod, inboxQueryKey } from "./DockBadge.tsx";

type Frame = Partial<WatchSessionInboxResponse>;
const snapshot = (needsYouCount: number, projectId = "p1"): Frame => ({
  event: {
    case: "snapshot",
    value: { needsYouCount, rows: [{ runId: `r${needsYouCount}`, projectId, group: SessionInboxGroup.NEEDS_YOU }] } as never,
  },
});

let standIns: FacadeStandIns;
let feed: MessageFeed<Frame>;
let calls: Array<{ name: string; args: unknown }>;

beforeAll(async () => {
  standIns = await startFacadeStandIns();
});
afterAll(() => standIns.close());
beforeEach(() => {
  standIns.reset();
  feed = createMessageFeed<Frame>();
  standIns.respond(RunService, {
    getSessionInbox: () => ({ needsYouCount: 2, rows: [] }),
    watchSessionInbox: (_request, context) => feed.stream(context.signal) as never,
  });
  calls = [];
});
afterEach(() => {
  cleanup();
  delete window.__MZX__;
});

function installShell(platform: string) {
  window.__MZX__ = {
    desktop: true,
    platform,
    osVersion: "1",
    invoke: async (name, args) => void calls.push({ name, args }),
    listen: async () => () => {},
  };
}

function mount(badge = new AppIconBadge()) {
  const queryClient = createAppQueryClient();
  const session = { accessToken: "e30.e30.sig", issuedAt: 0 };
  const model = new AppSession({
    tokens: { session, load: async () => session, subscribe: () => () => {} },
    signIn: { beginSignIn: async () => {}, completeSignIn: async () => null, signOut: async () => {} },
    deepLinks: { listen: async () => () => {}, current: async () => null },
    queryClient,
    createBackend: () => standIns.facade(),
    signInConfigured: true,
  });
  const view = render(
    <AppProvider model={model}>
      <DockBadge badge={badge} />
    </AppProvider>,
  );
  return { queryClient, view };
}

const counts = () => calls.map((call) => (call.args as { count: number | null }).count);

describe("DockBadge on the stand-in's inbox", () => {
  it("sets the polled count, follows the stream without repeats, removes at zero and on unmount", async () => {
    installShell("linux");
    const { queryClient, view } = mount();
    await eventually(() => calls.length === 1, "the polled count");
    expect(calls[0]).toEqual({ name: "plugin:window|set_badge_count", args: { count: 2 } });

    queryClient.setQueryData(QueryKeys.runs("p9"), []);
    await eventually(() => feed.listeners === 1, "the stream");
    feed.push(snapshot(2, "p9")); // same count: no call, but p9's rows changed
    await eventually(() => queryClient.getQueryState(QueryKeys.runs("p9"))?.isInvalidated, "p9 marked stale");
    feed.push(snapshot(0));
    await eventually(() => calls.length === 2, "the removal at zero");
    feed.push(snapshot(3));
    await eventually(() => calls.length === 3, "the streamed count");
    expect(counts()).toEqual([2, null, 3]);

    view.unmount();
    await eventually(() => calls.length === 4, "the removal");
    expect(counts().at(-1)).toBeNull();
    await eventually(() => feed.listeners === 0, "the stream stopped");
  });

  it.each([
    ["on Windows", () => installShell("windows")],
    ["outside the shell", () => {}],
  ])("never calls the shell %s, while the stream still runs", async (_where, setUp) => {
    setUp();
    const { queryClient } = mount();
    await eventually(() => feed.listeners === 1, "the stream");
    feed.push(snapshot(5));
    await eventually(() => queryClient.getQueryData<InboxModel>(inboxQueryKey("remote"))?.needsYouCount === 5, "the cache");
    expect(calls).toEqual([]);
    expect(standIns.callsByPlane().primary).not.toContain("GetSessionInbox");
  });
});

describe("AppIconBadge", () => {
  it("rolls back a failed call and warns, unless a newer count was set meanwhile", async () => {
    const warn = vi.fn();
    const answers: Array<{ resolve: () => void; reject: (error: Error) => void }> = [];
    const invoke = vi.fn(() => new Promise<void>((resolve, reject) => answers.push({ resolve, reject })));
    const badge = new AppIconBadge(invoke, warn);

    badge.set(2);
    await act(async () => answers[0]!.reject(new Error("no launcher")));
    expect(warn).toHaveBeenCalledWith(BADGE_WARNING, expect.objectContaining({ message: "no launcher" }));
    badge.set(2); // the failed count was not remembered
    expect(invoke).toHaveBeenCalledTimes(2);

    badge.set(4);
    await act(async () => answers[1]!.reject(new Error("late")));
    badge.set(4);
    expect(invoke).toHaveBeenCalledTimes(3);
  });
});

describe("badge count", () => {
  it.each([
    [3.9, 3],
    [1, 1],
    [0.5, null],
    [0, null],
    [-2, null],
    [Number.NaN, null],
  ])("needsYouCount %f shows %s", (needsYouCount, count) => {
    expect(badgeCount({ needsYouCount, rows: [] })).toBe(count);
  });
});

describe("inbox polling", () => {
  const inbox = (group: InboxModel["rows"][number]["group"]) =>
    ({ needsYouCount: 0, rows: [{ runId: "r", projectId: "p", group }] }) as unknown as InboxModel;
  it.each([
    ["working", "fallback", 5_000],
    ["needs_you", "connecting", 5_000],
    ["in_review", null, 15_000],
    ["recent", "fallback", 15_000],
    ["working", "live", false],
  ] as const)("a %s row with the feed %s polls every %s", (group, status, period) => {
    expect(inboxPollPeriod(inbox(group), status)).toBe(period);
  });
});
