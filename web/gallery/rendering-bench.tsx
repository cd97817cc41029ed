// Streams a long reply into `MarkdownView` and into the bare renderer, 40 characters a delta,
// timing each update to the DOM; the test page runs it for "?bench=markdown".
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { Streamdown } from "streamdown";

import { MarkdownView } from "../console/rendering/MarkdownView.tsx";

const DELTA = 40;

export function benchReply(targetChars = 200_000): string {
  const parts: string[] = [];
  let size = 0;
  for (let index = 0; size < targetChars; index += 1) {
    const part = [
      `## Step ${index}\n\nThe agent **reads** the file \`src/module-${index}.ts\` and *explains* what it found, with a [link](https://example.com/${index}) and inline maths \\(x_${index}^2\\).\n`,
      `- first point about item ${index}\n- second point, longer, with \`code\` and more words to wrap\n- third\n`,
      "```ts\nexport function handler" + index + "(input: string): number {\n  const parsed = Number.parseInt(input, 10);\n  return Number.isNaN(parsed) ? 0 : parsed * 2;\n}\n```\n",
      `| name | value |\n|---|---|\n| alpha | ${index} |\n| beta | ${index * 2} |\n`,
    ].join("\n");
    parts.push(part);
    size += part.length;
  }
  return parts.join("\n").slice(0, targetChars);
}

function p95(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length * 0.95)] ?? 0;
}

export interface StreamTimings {
  readonly updates: number;
  readonly p95Ms: number;
  readonly meanMs: number;
}

function stream(render: (text: string, streaming: boolean) => React.ReactNode, reply: string): StreamTimings {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  const samples: number[] = [];
  for (let end = DELTA; end < reply.length + DELTA; end += DELTA) {
    const text = reply.slice(0, end);
    const start = performance.now();
    flushSync(() => root.render(render(text, end < reply.length)));
    samples.push(performance.now() - start);
  }
  root.unmount();
  host.remove();
  return { updates: samples.length, p95Ms: p95(samples), meanMs: samples.reduce((a, b) => a + b, 0) / samples.length };
}

export function runMarkdownBench(chars: number, only?: "view") {
  const reply = benchReply(chars);
  const bare = only ? null : stream((text, streaming) => <Streamdown mode="streaming" isAnimating={streaming}>{text}</Streamdown>, reply);
  const view = stream((text, streaming) => <MarkdownView text={text} streaming={streaming} />, reply);
  return { chars: reply.length, bare, view, ratio: bare ? view.p95Ms / bare.p95Ms : null };
}
