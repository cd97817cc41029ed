import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { KeyboardPlatform } from "../lib/hotkeys";
import { useKeyboardShortcuts, type ShortcutEntry } from "./use-keyboard-shortcuts";

function Harness({ entries, platform }: { entries: ShortcutEntry[]; platform: KeyboardPlatform }) {
  useKeyboardShortcuts(entries, platform);
  return (
    <div>
      <input data-testid="field" />
      <textarea data-testid="area" />
      <div data-testid="editable" contentEditable suppressContentEditableWarning />
      <button data-testid="plain">plain</button>
    </div>
  );
}

type Press = KeyboardEventInit & { code: string };

function press(target: Element, init: Press): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe("useKeyboardShortcuts", () => {
  afterEach(cleanup);

  it.each<[string, KeyboardPlatform, ShortcutEntry["spec"], Press, boolean]>([
    ["mod is Meta on mac", "mac", { code: "KeyK", mod: true }, { code: "KeyK", metaKey: true }, true],
    ["mod is not Control on mac", "mac", { code: "KeyK", mod: true }, { code: "KeyK", ctrlKey: true }, false],
    ["ctrl is Control on mac", "mac", { code: "KeyK", ctrl: true }, { code: "KeyK", ctrlKey: true }, true],
    ["mod is Control elsewhere", "other", { code: "KeyK", mod: true }, { code: "KeyK", ctrlKey: true }, true],
    ["Meta must be up elsewhere", "other", { code: "KeyK", mod: true }, { code: "KeyK", ctrlKey: true, metaKey: true }, false],
    ["extra Shift fails", "other", { code: "KeyB", mod: true }, { code: "KeyB", ctrlKey: true, shiftKey: true }, false],
    ["Alt asked and held", "other", { code: "KeyN", alt: true }, { code: "KeyN", altKey: true }, true],
    ["the physical code decides", "other", { code: "KeyK", mod: true }, { code: "KeyL", key: "k", ctrlKey: true }, false],
    ["repeats are ignored", "other", { code: "KeyK", mod: true }, { code: "KeyK", ctrlKey: true, repeat: true }, false],
    ["keys of a text composition are ignored", "other", { code: "Enter" }, { code: "Enter", isComposing: true }, false],
  ])("%s", (_, platform, spec, init, expected) => {
    const handler = vi.fn();
    const view = render(<Harness entries={[{ spec, handler }]} platform={platform} />);
    const event = press(view.getByTestId("plain"), init);
    expect(handler).toHaveBeenCalledTimes(expected ? 1 : 0);
    expect(event.defaultPrevented).toBe(expected);
  });

  it.each(["field", "area", "editable"])("inside %s only entries that allow typing run", (testId) => {
    const plain = vi.fn();
    const typing = vi.fn();
    const view = render(
      <Harness
        platform="other"
        entries={[
          { spec: { code: "KeyB", mod: true }, handler: plain },
          { spec: { code: "KeyP", mod: true, allowWhileTyping: true }, handler: typing },
        ]}
      />,
    );
    press(view.getByTestId(testId), { code: "KeyB", ctrlKey: true });
    press(view.getByTestId(testId), { code: "KeyP", ctrlKey: true });
    expect(plain).not.toHaveBeenCalled();
    expect(typing).toHaveBeenCalledTimes(1);
  });

  it("runs only the first enabled match and leaves events handled elsewhere alone", () => {
    const disabled = vi.fn();
    const first = vi.fn();
    const second = vi.fn();
    const spec = { code: "KeyK", mod: true };
    const view = render(
      <Harness
        platform="other"
        entries={[
          { spec, handler: disabled, enabled: false },
          { spec, handler: first },
          { spec, handler: second },
        ]}
      />,
    );
    press(view.getByTestId("plain"), { code: "KeyK", ctrlKey: true });
    expect([disabled.mock.calls.length, first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1, 0]);

    const plain = view.getByTestId("plain");
    plain.addEventListener("keydown", (event) => event.preventDefault(), { once: true });
    press(plain, { code: "KeyK", ctrlKey: true });
    expect(first).toHaveBeenCalledTimes(1);
  });
});
