import { describe, expect, it } from "vitest";

import { FileDragCounter } from "./file-drag";

const files = ["Files", "application/x-moz-file"];
const text = ["text/plain"];

describe("FileDragCounter", () => {
  it("stays over while a file drag moves between nested children, and ends on the last leave", () => {
    const counter = new FileDragCounter();
    expect(counter.enter(files)).toBe(true); // the area
    expect(counter.enter(files)).toBe(true); // a child
    expect(counter.leave(files)).toBe(true); // out of the area into the child
    expect(counter.leave(files)).toBe(false);
  });

  it("ignores drags that carry no files", () => {
    const counter = new FileDragCounter();
    expect(counter.enter(text)).toBe(false);
    expect(counter.enter(null)).toBe(false);
    expect(counter.enter(files)).toBe(true);
    expect(counter.leave(text)).toBe(true);
  });

  it("never counts below zero, so a stray leave does not hide a later drag", () => {
    const counter = new FileDragCounter();
    counter.leave(files);
    counter.leave(files);
    expect(counter.enter(files)).toBe(true);
    expect(counter.reset()).toBe(false);
    expect(counter.over).toBe(false);
  });
});
