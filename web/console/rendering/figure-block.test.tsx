// An empty or failed figure shows its code, never an empty frame or a shimmer that stays.
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { FigureBlock } from "./FigureBlock.tsx";
import type { FigureKind } from "./svg-sanitizer.ts";

afterEach(cleanup);

const draw = (kind: FigureKind, result: () => Promise<string>) =>
  render(<FigureBlock code="graph TD" language="mermaid" isIncomplete={false} kind={kind} inputKey="graph TD" render={result} />).container;

const settled = async (container: HTMLElement) => {
  await waitFor(() => expect(container.querySelector("[data-slot=figure-preparing]")).toBeNull());
  return container;
};

describe("FigureBlock", () => {
  it.each<[string, FigureKind, string]>([
    ["an empty text", "diagram", ""],
    ["an SVG with nothing in it", "diagram", '<svg xmlns="http://www.w3.org/2000/svg"><style>.a{}</style><g></g></svg>'],
    ["an SVG of arrow heads never used", "diagram", '<svg xmlns="http://www.w3.org/2000/svg"><defs><marker id="m"><path d="M0 0L1 1"/></marker></defs><g class="root"></g></svg>'],
    ["an SVG of blank text", "sketch", '<svg xmlns="http://www.w3.org/2000/svg"><text x="1" y="1"> </text></svg>'],
    ["an SVG whose only shape clips nothing", "chart", '<svg xmlns="http://www.w3.org/2000/svg"><clipPath id="c"><rect width="4" height="4"/></clipPath><g clip-path="url(#c)"></g></svg>'],
  ])("shows %s as its code", async (_, kind, svg) => {
    const container = await settled(draw(kind, async () => svg));
    expect(container.querySelector("[data-slot=markdown-code]")?.textContent).toContain("graph TD");
    expect(screen.queryByRole("img")).toBeNull();
  });

  it("shows a failed render as its code", async () => {
    const container = await settled(draw("diagram", () => Promise.reject(new Error("bad"))));
    expect(container.querySelector("[data-slot=markdown-code]")).not.toBeNull();
  });

  it.each([
    ["a shape", '<svg xmlns="http://www.w3.org/2000/svg"><g><rect width="4" height="4"/></g></svg>'],
    ["a label", '<svg xmlns="http://www.w3.org/2000/svg"><text x="1" y="1">Start</text></svg>'],
  ])("draws a figure with %s", async (_, svg) => {
    draw("diagram", async () => svg);
    expect(await screen.findByRole("img", { name: "Diagram" })).toBeTruthy();
  });
});
