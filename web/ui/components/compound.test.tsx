import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { AvatarGroup, Avatar, AvatarFallback } from "./avatar";
import { InputGroup, InputGroupAddon, InputGroupClear, InputGroupControl } from "./input-group";
import { Kbd, KbdGroup } from "./kbd";
import { ToggleGroup, ToggleGroupItem } from "./toggle";

describe("compound parts", () => {
  afterEach(cleanup);

  it("a toggle-group item outside its group fails with its own text", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<ToggleGroupItem value="x">X</ToggleGroupItem>)).toThrow("ToggleGroupItem must be used within ToggleGroup.");
    vi.restoreAllMocks();
    render(
      <ToggleGroup aria-label="Align">
        <ToggleGroupItem value="left">Left</ToggleGroupItem>
      </ToggleGroup>,
    );
    expect(screen.getByRole("button", { name: "Left" }).dataset.slot).toBe("toggle-group-item");
  });

  it.each([
    ["InputGroupAddon", () => <InputGroupAddon />],
    ["InputGroupControl", () => <InputGroupControl />],
    ["InputGroupClear", () => <InputGroupClear onClear={() => {}} />],
  ])("<%s> outside an input group fails with its name", (name, Part) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Part />)).toThrow(`<${name}> must be used within <InputGroup>.`);
    vi.restoreAllMocks();
  });

  it("the input group's clear button empties the control and focuses it", () => {
    const onClear = vi.fn();
    render(
      <InputGroup>
        <InputGroupControl aria-label="Search" defaultValue="abc" />
        <InputGroupClear onClear={onClear} />
      </InputGroup>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(onClear).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Search" }));
  });

  it("an avatar group of 7 with a maximum of 4 shows 3 avatars and a count of +4", () => {
    render(
      <AvatarGroup max={4}>
        {Array.from({ length: 7 }, (_, index) => (
          <Avatar key={index}>
            <AvatarFallback>{`P${index}`}</AvatarFallback>
          </Avatar>
        ))}
      </AvatarGroup>,
    );
    expect(document.querySelectorAll("[data-slot=avatar]").length).toBe(3);
    expect(document.querySelector("[data-slot=avatar-group-count]")?.textContent).toBe("+4");
  });

  it.each([
    ["mac", "⌘K", "Command K"],
    ["other", "Ctrl+K", "Control K"],
  ] as const)("a key cap on %s shows %s and reads %s", (platform, shown, spoken) => {
    render(<Kbd keys="mod+k" platform={platform} />);
    const cap = document.querySelector("[data-slot=kbd]");
    expect(cap?.querySelector("[aria-hidden=true]")?.textContent).toBe(shown);
    expect(cap?.querySelector(".sr-only")?.textContent).toBe(spoken);
  });

  it("a key-cap group gives each key its own cap and puts then between chords", () => {
    render(<KbdGroup shortcut="mod+g p" platform="other" />);
    const group = document.querySelector("[data-slot=kbd-group]");
    const caps = [...(group?.querySelectorAll("[data-slot=kbd] [aria-hidden=true]") ?? [])].map((cap) => cap.textContent);
    expect(caps).toEqual(["Ctrl", "G", "P"]);
    expect(group?.querySelector("[data-slot=kbd-separator]")?.textContent).toBe("then");
  });

  it.each([
    ["a single-choice group", {}, true],
    ["a joined multiple-choice group", { multiple: true }, true],
    ["a spaced multiple-choice group", { multiple: true, spacing: 2 }, false],
  ])("%s (%j) shows a sliding indicator: %s", async (_name, props, hasIndicator) => {
    render(
      <ToggleGroup aria-label="View" {...props}>
        <ToggleGroupItem value="list">List</ToggleGroupItem>
        <ToggleGroupItem value="grid">Grid</ToggleGroupItem>
      </ToggleGroup>,
    );
    const indicator = document.querySelector<HTMLElement>("[data-slot=toggle-group-indicator]");
    expect(indicator !== null).toBe(hasIndicator);
    if (!indicator) return;
    expect(indicator.dataset.state).toBe("hidden");
    fireEvent.click(screen.getByRole("button", { name: "Grid" }));
    await waitFor(() => expect(indicator.dataset.state).toBe("active"));
    expect(indicator.style.transform).toMatch(/^translate\(/);
  });
});
