import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { EffortGlow } from "./EffortGlow.tsx";
import { EffortPopoverContent } from "./EffortPicker.tsx";
import { indexAfterKey, indexAtPointer } from "./effort-slider-model.ts";

afterEach(cleanup);

const levels = [
  { value: "low", label: "Low" },
  { value: "medium", label: "Medium" },
  { value: "high", label: "High" },
  { value: "high", label: "High again" },
];

describe("slider keys and pointer", () => {
  it.each([
    ["ArrowRight", false, 2],
    ["ArrowRight", true, 0],
    ["ArrowLeft", false, 0],
    ["ArrowLeft", true, 2],
    ["ArrowUp", true, 2],
    ["ArrowDown", true, 0],
    ["Home", false, 0],
    ["End", true, 3],
    ["Tab", false, undefined],
  ])("%s (right-to-left %s) from the second of four", (key, rtl, index) => {
    expect(indexAfterKey(key, 1, 4, rtl)).toBe(index);
  });

  it.each([
    [16, false, 0],
    [0, false, 0],
    [16 + 100 / 3, false, 1],
    [116, false, 3],
    [116, true, 0],
    [16, true, 3],
  ])("a pointer at %s px (right-to-left %s) picks level %s", (x, rtl, index) => {
    expect(indexAtPointer(x, { left: 0, width: 132 }, 4, rtl)).toBe(index);
  });
});

describe("the effort popover", () => {
  it("with release, holds the pick until release; a cancel or a refusal drops it", () => {
    const onValueChange = vi.fn(() => false as boolean | void);
    render(<EffortPopoverContent levels={levels} value="low" commit="release" onValueChange={onValueChange} />);
    const slider = screen.getByRole("slider", { name: "Effort" });
    // Repeated ids count once: three levels.
    expect(slider.getAttribute("aria-valuemax")).toBe("2");

    fireEvent.keyDown(slider, { key: "ArrowRight" });
    expect(slider.getAttribute("aria-valuetext")).toBe("Medium");
    expect(onValueChange).not.toHaveBeenCalled();
    fireEvent.keyUp(slider, { key: "ArrowRight" });
    expect(onValueChange).toHaveBeenCalledWith("medium");
    // Refused: the slider shows the value again.
    expect(slider.getAttribute("aria-valuetext")).toBe("Low");

    slider.setPointerCapture = () => undefined;
    slider.releasePointerCapture = () => undefined;
    slider.getBoundingClientRect = () => ({ left: 0, width: 132, top: 0, height: 32, right: 132, bottom: 32, x: 0, y: 0, toJSON: () => ({}) });
    fireEvent.pointerDown(slider, { clientX: 116, button: 0, isPrimary: true, pointerId: 1 });
    expect(slider.getAttribute("aria-valuetext")).toBe("High");
    fireEvent.pointerCancel(slider, { pointerId: 1 });
    expect(slider.getAttribute("aria-valuetext")).toBe("Low");
    expect(onValueChange).toHaveBeenCalledTimes(1);
  });

  it("with change, reports every pick", () => {
    const onValueChange = vi.fn();
    render(<EffortPopoverContent levels={levels} value="medium" onValueChange={onValueChange} />);
    const slider = screen.getByRole("slider", { name: "Effort" });
    fireEvent.keyDown(slider, { key: "End" });
    fireEvent.keyDown(slider, { key: "Home" });
    expect(onValueChange.mock.calls).toEqual([["high"], ["low"]]);
  });

  it("has no slider for a single level", () => {
    render(<EffortPopoverContent levels={[levels[0]!]} value="low" onValueChange={() => undefined} />);
    expect(screen.queryByRole("slider")).toBeNull();
  });
});

describe("the glow", () => {
  it("shows the gradient when the canvas gives no WebGL context, and frees nothing it never took", () => {
    const getContext = vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    const { container, unmount } = render(<EffortGlow level={1} />);
    act(() => undefined);
    const glow = container.querySelector("[data-slot=effort-glow]")!;
    expect(glow.getAttribute("data-renderer")).toBe("gradient");
    expect((glow as HTMLElement).style.backgroundImage).toContain("#a855f7");
    unmount();
    getContext.mockRestore();
  });
});
