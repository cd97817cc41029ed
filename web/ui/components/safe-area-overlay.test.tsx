import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { SafeAreaOverlay } from "./safe-area-overlay";

describe("SafeAreaOverlay", () => {
  afterEach(cleanup);

  it("draws a triangle from the pointer to the submenu's near edge, and nothing over the submenu", () => {
    const { container } = render(
      <div data-testid="submenu">
        <SafeAreaOverlay />
      </div>,
    );
    const submenu = container.querySelector<HTMLElement>("[data-testid=submenu]")!;
    submenu.getBoundingClientRect = () => ({ left: 200, top: 100, right: 360, bottom: 300, width: 160, height: 200, x: 200, y: 100, toJSON() {} });
    const overlay = document.body.querySelector("[data-slot=safe-area-overlay]");
    expect(overlay?.parentElement).toBe(document.body);
    const move = (x: number, y: number) => act(() => void document.dispatchEvent(new PointerEvent("pointermove", { clientX: x, clientY: y })));
    move(150, 120);
    expect(overlay?.querySelector("polygon")?.getAttribute("points")).toBe("150,120 200,100 200,300");
    move(250, 150);
    expect(overlay?.querySelector("polygon")).toBeNull();
  });
});
