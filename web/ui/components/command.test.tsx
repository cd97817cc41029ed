import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { commandAnnouncement } from "../lib/command-announcement";
import { Command, CommandGroup, CommandInput, CommandItem, CommandList, useCommand } from "./command";

describe("command announcement", () => {
  it.each([
    ["", 5, undefined, "All commands"],
    ["", 2, "Theme", "Theme"],
    ["x", 0, undefined, "No results"],
    ["x", 1, undefined, "1 result"],
    ["x", 12, "Theme", "12 results"],
  ])("search %o with %d results on page %o says %o", (search, count, page, expected) => {
    expect(commandAnnouncement(search, count, page)).toBe(expected);
  });
});

function Menu({ onRun }: { onRun: (name: string) => void }) {
  const { page } = useCommand();
  return page ? (
    <CommandGroup heading="Theme">
      <CommandItem onSelect={() => onRun("dark")}>Dark</CommandItem>
    </CommandGroup>
  ) : (
    <CommandGroup heading="Actions">
      <CommandItem onSelect={() => onRun("new")} shortcut="mod+n">
        New session
      </CommandItem>
      <CommandItem noConfirm onSelect={() => onRun("quick")}>
        Quick
      </CommandItem>
      <CommandItem page={{ id: "theme", title: "Theme" }}>Theme…</CommandItem>
    </CommandGroup>
  );
}

describe("Command", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    Element.prototype.scrollIntoView ??= () => {};
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  function renderMenu() {
    const onRun = vi.fn();
    render(
      <Command platform="other">
        <CommandInput />
        <CommandList>
          <Menu onRun={onRun} />
        </CommandList>
      </Command>,
    );
    return { onRun, input: screen.getByRole("combobox") };
  }

  it("flashes a chosen item for 60 ms and runs it at 120 ms, or at once when asked", () => {
    const { onRun } = renderMenu();
    const item = screen.getByText("New session").closest("[data-slot=command-item]") as HTMLElement;
    fireEvent.click(item);
    expect(item.dataset.flash).toBeDefined();
    act(() => vi.advanceTimersByTime(60));
    expect(item.dataset.flash).toBeUndefined();
    expect(onRun).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(60));
    expect(onRun).toHaveBeenCalledWith("new");
    fireEvent.click(screen.getByText("Quick"));
    expect(onRun).toHaveBeenLastCalledWith("quick");
  });

  it("runs an item by its shortcut while the menu has the focus", () => {
    const { onRun, input } = renderMenu();
    fireEvent.keyDown(input, { key: "n", code: "KeyN", ctrlKey: true });
    act(() => vi.advanceTimersByTime(120));
    expect(onRun).toHaveBeenCalledWith("new");
  });

  it("pushes a page with a back chip, and Escape and Backspace go back as the search allows", () => {
    renderMenu();
    fireEvent.click(screen.getByText("Theme…"));
    act(() => vi.advanceTimersByTime(120));
    expect(screen.getByRole("button", { name: "Back from Theme" })).toBeTruthy();
    const input = screen.getByRole("combobox");
    fireEvent.change(input, { target: { value: "da" } });
    fireEvent.keyDown(input, { key: "Backspace" });
    expect(screen.queryByRole("button", { name: "Back from Theme" })).toBeTruthy();
    fireEvent.keyDown(input, { key: "Escape" });
    expect((input as HTMLInputElement).value).toBe("");
    expect(screen.queryByRole("button", { name: "Back from Theme" })).toBeTruthy();
    fireEvent.keyDown(input, { key: "Backspace" });
    expect(screen.queryByRole("button", { name: "Back from Theme" })).toBeNull();
    expect(screen.getByText("New session")).toBeTruthy();
  });

  it("announces the result count 500 ms after the search changes", () => {
    const { input } = renderMenu();
    const announcer = () => document.querySelector("[data-slot=command-announcer]")?.textContent;
    act(() => vi.advanceTimersByTime(500));
    expect(announcer()).toBe("All commands");
    fireEvent.change(input, { target: { value: "quick" } });
    act(() => vi.advanceTimersByTime(499));
    expect(announcer()).toBe("All commands");
    act(() => vi.advanceTimersByTime(1));
    expect(announcer()).toBe("1 result");
  });
});
