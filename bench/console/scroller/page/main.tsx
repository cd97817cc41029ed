// Benchmarks run inside the page: search per keystroke against a plain indexOf scan of the same
// texts, and opening a long session against the same rows drawn without virtualisation.
import "./page.css";

import { act } from "react";
import { createRoot, type Root } from "react-dom/client";

import {
  ChatSearch,
  createRecordStore,
  createRowPlanStore,
  ScrollerBridge,
  TranscriptRow,
  TranscriptScroller,
} from "../../../../web/console/rows/index.ts";
import { findHits } from "../../../../web/console/rows/chat-search-model.ts";
import { textsOf } from "../../../../web/console/rows/record-fields.ts";
import { longSession } from "../../../../web/console/rows/test-support/records.ts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
if (new URLSearchParams(location.search).get("highlights") === "off") delete (globalThis as { Highlight?: unknown }).Highlight;

const frame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));
const host = () => document.getElementById("root")!;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}
function mean(values: number[]): number {
  return values.reduce((sum, value) => sum + value, 0) / values.length;
}

function setInput(input: HTMLInputElement, value: string) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

let root: Root | null = null;

/** Types the query key by key into the search bar over `count` messages, and scans the same texts with indexOf. */
async function runSearchBench(count: number, typed: string, rounds: number) {
  const records = longSession(count, { word: "needle", wordEvery: 7 });
  const source = createRecordStore({ records });
  const store = createRowPlanStore(source);
  const bridge = new ScrollerBridge();
  root = createRoot(host());
  root.render(
    <div style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
      <TranscriptScroller store={store} bridge={bridge}>
        <ChatSearch store={store} bridge={bridge} onClose={() => {}} />
      </TranscriptScroller>
    </div>,
  );
  while (!bridge.view().settled) await frame();
  const input = document.querySelector<HTMLInputElement>('input[aria-label="Find in conversation"]')!;
  const texts = records.map((record) => textsOf(record).join("\n"));
  const ours: number[] = [];
  const baseline: number[] = [];
  const find: number[] = [];
  const nextFrame: number[] = [];
  let sink = 0;
  for (let round = 0; round < rounds; round += 1) {
    for (let length = 1; length <= typed.length; length += 1) {
      const query = typed.slice(0, length);
      // Frame callbacks run in the order asked for: this pair brackets the work the keystroke left for its next frame.
      let frameStart = 0;
      requestAnimationFrame(() => void (frameStart = performance.now()));
      let start = performance.now();
      setInput(input, query);
      ours.push(performance.now() - start);
      const frameDone = new Promise<void>((done) =>
        requestAnimationFrame(() => {
          nextFrame.push(performance.now() - frameStart);
          done();
        }),
      );
      start = performance.now();
      for (const text of texts) {
        for (let at = text.indexOf(query); at !== -1; at = text.indexOf(query, at + query.length)) sink += 1;
      }
      baseline.push(performance.now() - start);
      start = performance.now();
      sink += findHits(records, query).length;
      find.push(performance.now() - start);
      await frameDone;
    }
    setInput(input, "");
    await frame();
  }
  const counter = document.querySelector("[data-search-counter]")?.textContent;
  root.unmount();
  root = null;
  return { count, keystrokes: ours.length, ours: { median: median(ours), mean: mean(ours) }, baseline: { median: median(baseline), mean: mean(baseline) }, findHitsAlone: { median: median(find), mean: mean(find) }, nextFrameWork: { median: median(nextFrame), mean: mean(nextFrame) }, perKey: ours.map((value) => Math.round(value * 10) / 10), sink, counter };
}

/** Mounts `count` rows and resolves once they are settled: virtualised, or every row drawn. */
async function runOpenBench(kind: "virtual" | "plain", count: number) {
  const records = longSession(count);
  const source = createRecordStore({ records });
  const store = createRowPlanStore(source);
  const bridge = new ScrollerBridge();
  await frame();
  const start = performance.now();
  root = createRoot(host());
  if (kind === "virtual") {
    root.render(
      <div style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
        <TranscriptScroller store={store} bridge={bridge} />
      </div>,
    );
    while (!bridge.view().settled) await frame();
  } else {
    act(() =>
      root!.render(
        <div style={{ height: "100vh", overflowY: "auto" }} data-plain-list>
          {store.plan().ids.map((id) => (
            <TranscriptRow key={id} id={id} store={store} />
          ))}
        </div>,
      ),
    );
    const list = document.querySelector<HTMLElement>("[data-plain-list]")!;
    list.scrollTop = list.scrollHeight;
    await frame();
    await frame();
  }
  const elapsed = performance.now() - start;
  return { kind, count, elapsed, nodes: document.getElementsByTagName("*").length };
}

Object.assign(window, { runSearchBench, runOpenBench, unmountBench: () => (root?.unmount(), (root = null)) });
document.title = "ready";
