import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { act, useRef } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";

import { useReleaseFocusOnUnmount } from "./use-release-focus-on-unmount.ts";

setFlagsFromString("--expose-gc");
const gc = runInNewContext("gc") as () => void;

function View() {
  const root = useRef<HTMLElement>(null);
  useReleaseFocusOnUnmount(root);
  return (
    <section ref={root}>
      <textarea aria-label="Message" />
    </section>
  );
}

describe("a view leaving the page with the focus in it", () => {
  it("is not kept by the focus it held", async () => {
    const container = document.createElement("div");
    document.body.append(container);
    const root = createRoot(container);
    act(() => root.render(<View />));
    // Built in a function so no local of this test holds the field.
    const probe = (() => {
      const box = container.querySelector("textarea")!;
      box.focus();
      return new WeakRef(box);
    })();
    act(() => root.render(<p>another view</p>));
    for (let round = 0; round < 5 && probe.deref(); round += 1) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      gc();
    }
    expect(probe.deref()).toBeUndefined();
    act(() => root.unmount());
  });

  it("sends nothing when the focus is elsewhere", async () => {
    const container = document.createElement("div");
    const outside = document.createElement("button");
    document.body.append(container, outside);
    const root = createRoot(container);
    act(() => root.render(<View />));
    outside.focus();
    let focusouts = 0;
    document.addEventListener("focusout", () => (focusouts += 1));
    act(() => root.render(<p>another view</p>));
    await Promise.resolve();
    expect([focusouts, document.activeElement]).toEqual([0, outside]);
    act(() => root.unmount());
  });
});
