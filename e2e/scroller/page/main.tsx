// The transcript scroller over fixture records, driven by the tests through window.__scroller.
import "./page.css";

import { StrictMode, useState } from "react";
import { createRoot, type Root } from "react-dom/client";

import {
  ChatSearch,
  Checkpoints,
  createRecordStore,
  createRowPlanStore,
  ScrollerBridge,
  TranscriptScroller,
  type RecordSnapshot,
} from "../../../web/console/rows/index.ts";
import { assistantRecord, longSession, systemRecord, userRecord } from "../../../web/console/rows/test-support/records.ts";
import type { ThreadRecord } from "../../../web/console/transcript/thread-record.ts";

const params = new URLSearchParams(location.search);
if (params.get("highlights") === "off") delete (globalThis as { Highlight?: unknown }).Highlight;

function scenario(name: string): ThreadRecord[] {
  const count = Number(params.get("count") ?? "2000");
  switch (name) {
    case "search":
      // The word in every third message: more than 500 matches spread over the whole session.
      return longSession(count, { word: "needle", wordEvery: 3 });
    case "rows":
      return [
        userRecord("u1", "start the work"),
        assistantRecord("long-turn", "worked long", { at: 1_000, custom: { turnWork: { hadTools: true, elapsedMs: 61_000 } } }),
        userRecord("u2", "", { at: 2_000, attachments: ["a.png", "b.pdf"] }),
        assistantRecord("minute-turn", "worked a minute", { at: 3_000, custom: { turnWork: { hadTools: true, elapsedMs: 60_000 } } }),
        systemRecord("resume-1", "", { at: 300_000, custom: { event: { kind: "session_resumed" } } }),
        systemRecord("resume-2", "", { at: 603_000, custom: { event: { kind: "session_resumed" } } }),
        userRecord("u3", "one more thing", { at: 700_000 }),
      ];
    case "single":
      return [userRecord("only", "just one prompt"), assistantRecord("reply", "a reply", { at: 1_000 })];
    default:
      return longSession(count);
  }
}

const source = createRecordStore({ records: scenario(params.get("scenario") ?? "long") });
const store = createRowPlanStore(source);
const bridge = new ScrollerBridge();
let openSearch: (open: boolean) => void = () => {};
let streamTimer: ReturnType<typeof setInterval> | undefined;
let serial = 0;

function Page() {
  const [searching, setSearching] = useState(false);
  openSearch = setSearching;
  return (
    <div className="flex h-full flex-col" style={{ maxWidth: "48rem", margin: "0 auto" }}>
      <TranscriptScroller store={store} bridge={bridge}>
        <Checkpoints store={store} bridge={bridge} />
        {searching ? <ChatSearch store={store} bridge={bridge} onClose={() => setSearching(false)} /> : null}
      </TranscriptScroller>
    </div>
  );
}

const records = () => source.getSnapshot().records;
/** Every change of the follow flag since `traceFollowing`, with the list's distance from its end then. */
const followingTrace: { following: boolean; distance: number }[] = [];
let stopTrace = () => {};
const hooks = {
  snapshot: (): RecordSnapshot => source.getSnapshot(),
  view: () => bridge.view(),
  append(count: number) {
    const added: ThreadRecord[] = [];
    for (let index = 0; index < count; index += 1) added.push(assistantRecord(`new-${serial++}`, `appended message ${serial}`));
    source.update({ records: [...records(), ...added] });
  },
  /** Grows a running reply every 50 ms, as a streaming turn does. */
  startStreaming() {
    const id = `stream-${serial++}`;
    let text = "streaming";
    source.update({ records: [...records(), assistantRecord(id, text, { running: true })], turnActive: true });
    streamTimer = setInterval(() => {
      text += " more words arriving in this streaming reply";
      source.update({ records: records().map((record) => (record.id === id ? assistantRecord(id, text, { running: true }) : record)) });
    }, 50);
  },
  stopStreaming() {
    clearInterval(streamTimer);
  },
  /** Adds a reply with a collapsed block just above the end. */
  addExpandable() {
    const reply = assistantRecord(`expandable-${serial++}`, "has a reasoning block", {
      parts: [{ type: "reasoning", text: Array.from({ length: 40 }, (_, line) => `thought ${line}`).join("\n") }],
    });
    source.update({ records: [...records(), reply, assistantRecord(`tail-${serial++}`, "short tail")] });
  },
  attention(key: string) {
    const card = assistantRecord(`ask-user-${key}`, null, {
      custom: { attention: "ask_user" },
      parts: [{ type: "data-ask-user", data: { key, question: "Which branch?" } }],
    });
    source.update({ records: [...records(), card], attentionKey: key });
  },
  traceFollowing() {
    stopTrace();
    followingTrace.length = 0;
    let last = bridge.view().following;
    stopTrace = bridge.subscribe(() => {
      const { following } = bridge.view();
      if (following === last) return;
      last = following;
      const list = document.querySelector("[data-transcript-list]");
      followingTrace.push({ following, distance: list ? list.scrollHeight - list.scrollTop - list.clientHeight : Number.NaN });
    });
  },
  followingTrace: () => [...followingTrace],
  jump: () => bridge.jumpToLatest(),
  search: (open: boolean) => openSearch(open),
  unmount: () => root.unmount(),
};
(window as unknown as { __scroller: typeof hooks }).__scroller = hooks;

const root: Root = createRoot(document.getElementById("root")!);
root.render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
