// "Show all" on a long coloured command output, and the same action on a plain <pre> holding the
// stripped text in one text node. Each scenario is mounted collapsed; the bench clicks its button
// and times the click to the end of the next frame (style, layout and paint included).
import "./page.css";

import { useState } from "react";
import { createRoot, type Root } from "react-dom/client";

import { CommandOutput } from "../../../web/console/rows/CommandOutput.tsx";
import { stripAnsi } from "../../../web/console/rows/tool-card-model.ts";
import { colouredLines } from "../command-output-fixture.ts";

function PlainShowAll({ text, total }: { text: string; total: number }) {
  const [expanded, setExpanded] = useState(false);
  return (
    <div className="flex flex-col gap-1">
      {expanded ? <pre className="max-h-96 overflow-auto rounded border bg-background/60 px-2 py-1 font-mono text-[length:var(--chat-mono-size)] whitespace-pre-wrap break-words">{text}</pre> : null}
      <button type="button" onClick={() => setExpanded(true)}>{`Show all ${total} lines`}</button>
    </div>
  );
}

let root: Root | null = null;
let held: string[] = [];

const afterNextFrame = () => new Promise<void>((done) => requestAnimationFrame(() => {
  // A message posted from the frame callback arrives once that frame's rendering is done.
  const channel = new MessageChannel();
  channel.port1.onmessage = () => done();
  channel.port2.postMessage(null);
}));

async function prepare(lines: number) {
  // A short output shown and dropped first, so both scenarios start with the page's code run once
  // (compiled functions and the class merger's tables belong to the page, not to the output).
  const warm = createRoot(document.getElementById("root")!);
  warm.render(<CommandOutput command="true" output={colouredLines(80)} error="" running={false} failed={false} awaitingApproval={false} startedAt={undefined} activity={null} now={Date.now} />);
  await afterNextFrame();
  warm.unmount();
  const text = colouredLines(lines);
  held = [text, stripAnsi(text)];
}

async function mount(kind: "product" | "baseline") {
  const [text, plain] = held as [string, string];
  const lines = text.split("\n").length;
  root = createRoot(document.getElementById("root")!);
  root.render(
    kind === "product" ? (
      <CommandOutput command="./run-all" output={text} error="" running={false} failed={false} awaitingApproval={false} startedAt={undefined} activity={null} now={Date.now} />
    ) : (
      <PlainShowAll text={plain} total={lines} />
    ),
  );
  await afterNextFrame();
  await afterNextFrame();
}

async function showAll() {
  const button = [...document.querySelectorAll("button")].find((each) => each.textContent?.startsWith("Show all"));
  if (!button) throw new Error("no Show all button");
  const start = performance.now();
  button.click();
  await afterNextFrame();
  const elapsed = performance.now() - start;
  const block = document.querySelector("pre")!;
  return { elapsed, textLength: held[1]!.length, shownChars: block.textContent?.length ?? 0, nodes: document.getElementsByTagName("*").length };
}

Object.assign(window, { prepareBench: prepare, mountBench: mount, showAllBench: showAll });
document.title = "ready";
