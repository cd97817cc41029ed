// A test-only page of agent replies through every renderer. "?mermaid=fallback" makes the isolated
// Mermaid frame fail (its loader is missing), so diagrams come from the page's own bundle.
import "./violations";

import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";

import "./gallery.css";
import { Toaster } from "../frame/toasts/Toaster.tsx";
import { CodeBlock } from "../console/rendering/CodeBlock.tsx";
import { DiffBlock } from "../console/rendering/DiffBlock.tsx";
import { loadIsolatedMermaid, pageMermaidLoaders, setMermaidLoaders } from "../console/rendering/mermaid-runtime.ts";
import { MarkdownView } from "../console/rendering/MarkdownView.tsx";
import { DIFF_SAMPLES, RENDERING_SAMPLES } from "./rendering-fixture.ts";
import { runMarkdownBench } from "./rendering-bench.tsx";

if (new URLSearchParams(location.search).get("mermaid") === "fallback") {
  setMermaidLoaders({ ...pageMermaidLoaders, isolated: () => loadIsolatedMermaid(document, "/vendor/mermaid/missing-loader.mjs") });
}

const params = new URLSearchParams(location.search);

/** A reply streamed on demand, a word at a time: `window.streamSample(words, intervalMs)` resolves once all are shown. */
function StreamingSample() {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    (window as unknown as { streamSample: (words: string[], intervalMs: number) => Promise<void> }).streamSample = (words, intervalMs) =>
      new Promise((done) => {
        let shown = 0;
        const timer = setInterval(() => {
          shown += 1;
          setText(words.slice(0, shown).join(" "));
          if (shown < words.length) return;
          clearInterval(timer);
          done();
        }, intervalMs);
      });
  }, []);
  // Still streaming once every word is in: the reply has not ended.
  return text === null ? null : <MarkdownView text={text} streaming />;
}
(window as unknown as { runMarkdownBench: typeof runMarkdownBench }).runMarkdownBench = runMarkdownBench;

const container = document.getElementById("root");
if (container && params.get("bench") === null) {
  createRoot(container).render(
    <StrictMode>
      <h1 className="sr-only">Rich rendering</h1>
      <div className="mx-auto flex max-w-4xl flex-col gap-6 p-6">
        {RENDERING_SAMPLES.map((sample) => (
          <section key={sample.id} data-sample={sample.id} aria-label={sample.id}>
            <MarkdownView text={sample.text} />
          </section>
        ))}
        <section data-sample="streaming" aria-label="streaming reply">
          <StreamingSample />
        </section>
        <section data-sample="code-block" aria-label="code block">
          <CodeBlock code={"const answer = 42;\nconsole.log(answer);"} language="ts" path="src/answer.ts" />
        </section>
        <section data-sample="diff-block" aria-label="diff block">
          {DIFF_SAMPLES.map((patch) => (
            <DiffBlock key={patch} patch={patch} />
          ))}
        </section>
      </div>
      <Toaster />
    </StrictMode>,
  );
}
