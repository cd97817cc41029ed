import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { Sidebar, SidebarProvider } from "./sidebar";

function Nested() {
  return (
    <SidebarProvider data-testid="outer">
      <Sidebar>
        <button>outer button</button>
      </Sidebar>
      <SidebarProvider data-testid="inner">
        <Sidebar>
          <button>inner button</button>
          <input aria-label="inner field" />
        </Sidebar>
      </SidebarProvider>
    </SidebarProvider>
  );
}

describe("SidebarProvider", () => {
  afterEach(cleanup);

  it.each([
    ["the inner wrapper holds the focus", "inner button", ["expanded", "collapsed"]],
    ["only the outer wrapper holds the focus", "outer button", ["collapsed", "expanded"]],
    ["no wrapper holds the focus", undefined, ["collapsed", "expanded"]],
    ["the focus is in a text field", "inner field", ["expanded", "expanded"]],
  ] as const)("mod+b when %s toggles the right sidebar", (_, focused, [outer, inner]) => {
    render(<Nested />);
    if (focused) (screen.getByRole(focused === "inner field" ? "textbox" : "button", { name: focused }) as HTMLElement).focus();
    fireEvent.keyDown(document.activeElement ?? document.body, { code: "KeyB", key: "b", ctrlKey: true });
    expect(screen.getByTestId("outer").dataset.state).toBe(outer);
    expect(screen.getByTestId("inner").dataset.state).toBe(inner);
  });
});
