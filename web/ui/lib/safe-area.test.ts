import { describe, expect, it } from "vitest";

import { safeAreaPolygon } from "./safe-area";

const submenu = { left: 200, top: 100, right: 360, bottom: 300 };

describe("safeAreaPolygon", () => {
  it.each([
    ["left of a submenu opening rightward", { x: 150, y: 120 }, [{ x: 150, y: 120 }, { x: 200, y: 100 }, { x: 200, y: 300 }]],
    ["right of a submenu opening leftward", { x: 400, y: 310 }, [{ x: 400, y: 310 }, { x: 360, y: 100 }, { x: 360, y: 300 }]],
    ["over the submenu", { x: 250, y: 150 }, undefined],
    ["straight above the submenu", { x: 250, y: 50 }, undefined],
  ])("a pointer %s", (_case, pointer, polygon) => {
    expect(safeAreaPolygon(pointer, submenu)).toEqual(polygon);
  });
});
