import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Sidebar, SidebarProvider, SidebarTrigger } from "./sidebar";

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

  it("below 768 px becomes a sheet that the trigger and mod+b open and close", async () => {
    const queries: string[] = [];
    vi.spyOn(window, "matchMedia").mockImplementation((query: string) => {
      queries.push(query);
      return { matches: true, media: query, addEventListener() {}, removeEventListener() {} } as unknown as MediaQueryList;
    });
    render(
      <SidebarProvider data-testid="wrapper">
        <Sidebar side="right">
          <button>sheet button</button>
        </Sidebar>
        <SidebarTrigger />
      </SidebarProvider>,
    );
    expect(queries).toContain("(max-width: 767px)");
    expect(screen.queryByRole("button", { name: "sheet button" })).toBeNull();
    const trigger = screen.getByRole("button", { name: "Toggle sidebar" });
    fireEvent.click(trigger);
    const sheet = await screen.findByRole("dialog", { name: "Sidebar" });
    expect(sheet.querySelector<HTMLElement>("[data-slot=sidebar]")?.dataset).toMatchObject({ mobile: "true", side: "right", state: "expanded" });
    expect(trigger.getAttribute("aria-expanded")).toBe("true");
    // The desktop state is untouched by the sheet.
    expect(screen.getByTestId("wrapper").dataset.state).toBe("expanded");
    fireEvent.keyDown(document.body, { code: "KeyB", key: "b", ctrlKey: true });
    await waitFor(() => expect(trigger.getAttribute("aria-expanded")).toBe("false"));
    vi.restoreAllMocks();
  });
});
