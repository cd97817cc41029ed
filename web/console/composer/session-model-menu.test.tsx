import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { ModelOption } from "./model-options.ts";
import { SessionModelMenu } from "./SessionModelMenu.tsx";

afterEach(cleanup);

const models = (count: number): ModelOption[] => Array.from({ length: count }, (_, at) => ({ id: `model-${at}`, label: `Model ${at}` }));

async function openMenu(name: RegExp = /^Session model/) {
  fireEvent.click(screen.getByRole("button", { name }));
  return waitFor(() => screen.getByRole("radiogroup", { name: "Model" }));
}

describe("the session model menu", () => {
  it.each([
    [8, false],
    [9, true],
  ])("with %s models shows a search field: %s", async (count, shown) => {
    render(<SessionModelMenu options={models(count)} value="model-0" onValueChange={() => undefined} />);
    await openMenu();
    expect(screen.queryByRole("searchbox", { name: "Search models" }) !== null).toBe(shown);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("radiogroup", { name: "Model" })).toBeNull());
  });

  it("names the trigger, moves past disabled items and says when nothing matches", async () => {
    const options = models(9);
    render(<SessionModelMenu options={options} value="gone" harness="codex" onValueChange={() => undefined} />);
    expect(screen.getByRole("button", { name: "Session model: gone" })).toBeTruthy();
    await openMenu();
    const search = screen.getByRole("searchbox", { name: "Search models" });
    await waitFor(() => expect(document.activeElement).toBe(search));
    // The disabled current entry leads; ArrowDown lands on the first enabled one.
    fireEvent.keyDown(search, { key: "ArrowDown" });
    expect(document.activeElement?.getAttribute("data-value")).toBe("model-0");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    expect(document.activeElement?.getAttribute("data-value")).toBe("model-8");
    fireEvent.keyDown(document.activeElement!, { key: "Home" });
    expect(document.activeElement?.getAttribute("data-value")).toBe("model-0");

    search.focus();
    fireEvent.change(search, { target: { value: "zzz" } });
    expect(screen.getByText("No models found.")).toBeTruthy();
    // Escape over a typed search is checked in Chromium, where focus moves as in use.
  });

  it("sets the picked model's default effort only for this session's models", async () => {
    const onValueChange = vi.fn();
    const onEffortChange = vi.fn();
    const onGroupedValueChange = vi.fn();
    const effort = { levels: [{ value: "low", label: "Low" }, { value: "high", label: "High" }] };
    render(
      <SessionModelMenu
        options={[]}
        value="s1"
        onValueChange={onValueChange}
        effort={effort}
        effortId="low"
        onEffortChange={onEffortChange}
        currentHarnessId="__session__"
        onGroupedValueChange={onGroupedValueChange}
        groupedOptions={[
          { id: "__session__", label: "This session", entries: [{ id: "", option: { id: "s1", label: "S1" } }, { id: "", option: { id: "s2", label: "S2", defaultEffort: "high" } }] },
          { id: "agent-2", label: "Switch to Other", harness: "codex", entries: [{ id: "", option: { id: "o1", label: "O1", defaultEffort: "high" } }] },
        ]}
      />,
    );
    await openMenu();
    fireEvent.click(screen.getByRole("radio", { name: "O1" }));
    expect(onGroupedValueChange).toHaveBeenLastCalledWith(expect.objectContaining({ id: "agent-2:o1", harnessId: "agent-2" }));
    expect(onEffortChange).not.toHaveBeenCalled();

    await openMenu();
    fireEvent.click(screen.getByRole("radio", { name: "S2" }));
    expect(onGroupedValueChange).toHaveBeenLastCalledWith(expect.objectContaining({ id: "__session__:s2" }));
    expect(onEffortChange).toHaveBeenCalledWith("high");
    expect(onValueChange).not.toHaveBeenCalled();
  });
});
