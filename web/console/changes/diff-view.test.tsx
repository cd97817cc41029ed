import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { applyDiffAccessibility, SCROLL_REGION_ATTRIBUTE } from "./diff-accessibility.ts";
import { DiffView, DiffViewTexts } from "./DiffView.tsx";
import { buildUnifiedPatch } from "./patch-builder.ts";

afterEach(cleanup);

const patch = `diff --git a/src/app.ts b/src/app.ts\n${buildUnifiedPatch("src/app.ts", "const a = 1;\nconst b = 2;\n", "const a = 1;\nconst b = 3;\n")}`;

function regions(root: ParentNode) {
  return [...root.querySelectorAll(`[${SCROLL_REGION_ATTRIBUTE}]`)].map((column) => [column.getAttribute("role"), column.getAttribute("tabindex"), column.getAttribute("aria-label")]);
}

describe("DiffView cases", () => {
  it.each([
    ["a binary file", { binary: true, patch }, DiffViewTexts.binary],
    ["only an old file", { oldFile: { name: "a.ts", contents: "x\n" } }, DiffViewTexts.oneFileVersion],
    ["a blank patch", { patch: "  " }, "The patch is empty."],
    ["a text without files", { patch: "no files here" }, "The patch did not contain a renderable file diff."],
    ["a two-file patch", { patch: `${patch}diff --git a/b.ts b/b.ts\n${buildUnifiedPatch("b.ts", "1\n", "2\n")}` }, DiffViewTexts.multipleFiles],
  ])("says so for %s", (_, props, text) => {
    render(<DiffView {...props} />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("uses the caller's fallback renderer and truncation notice", () => {
    render(<DiffView patch="junk" truncated renderParseFallback={(fallback) => <p>custom: {fallback.reason}</p>} />);
    expect(screen.getByText("custom: no-files")).toBeTruthy();
    expect(screen.getByText(DiffViewTexts.truncated)).toBeTruthy();
  });
});

describe("diff accessibility", () => {
  function columns() {
    const root = document.createElement("div");
    root.innerHTML = `<pre><code data-code data-deletions></code><code data-code data-additions></code></pre>
      <button data-expand-button data-expand-up></button><button data-expand-button data-expand-down></button>
      <button data-expand-button data-expand-both></button><button data-expand-button>Expand all</button>`;
    return root;
  }

  it("labels scrolling columns as focusable regions and drops that when lines wrap, then restores it", () => {
    const root = columns();
    applyDiffAccessibility(root, { wrapped: false, fileName: "src/app.ts" });
    expect(regions(root)).toEqual([
      ["region", "0", "Old version of src/app.ts"],
      ["region", "0", "New version of src/app.ts"],
    ]);
    applyDiffAccessibility(root, { wrapped: true, fileName: "src/app.ts" });
    expect(regions(root)).toEqual([]);
    expect(root.querySelector("[data-code]")?.hasAttribute("tabindex")).toBe(false);
    applyDiffAccessibility(root, { wrapped: false, fileName: " " });
    expect(regions(root).map((region) => region[2])).toEqual(["Old version", "New version"]);
  });

  it("names icon-only expand buttons by direction", () => {
    const root = columns();
    applyDiffAccessibility(root, { wrapped: false });
    expect([...root.querySelectorAll("button")].map((button) => button.getAttribute("aria-label"))).toEqual([
      "Show lines above",
      "Show lines below",
      "Show hidden lines",
      null,
    ]);
  });

  it("runs inside the renderer's shadow root after each render, following the wrap toggle", async () => {
    const { container, rerender } = render(<DiffView patch={patch} showFileHeader={false} />);
    const shadow = () => container.querySelector("[data-slot=diff-view] *")?.shadowRoot ?? null;
    await waitFor(() => expect(regions(shadow() as ShadowRoot)).toEqual([["region", "0", "Diff of src/app.ts"]]));
    rerender(<DiffView patch={patch} showFileHeader={false} wrapLines />);
    await waitFor(() => expect(regions(shadow() as ShadowRoot)).toEqual([]));
    rerender(<DiffView patch={patch} showFileHeader={false} />);
    await waitFor(() => expect(regions(shadow() as ShadowRoot)).toHaveLength(1));
  });
});
