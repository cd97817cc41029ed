import { describe, expect, it } from "vitest";

import { formatFileSize, pickScreenshots } from "./screenshot-items.ts";

const png = (name: string) => ({ name, type: "image/png" });

describe("screenshot picking", () => {
  it("accepts five of six images picked at once and says why the sixth is left", () => {
    const picked = pickScreenshots(["a", "b", "c", "d", "e", "f"].map(png), 0);
    expect(picked.accepted.map((file) => file.name)).toEqual(["a", "b", "c", "d", "e"]);
    expect(picked.error).toBe("A report takes up to 5 screenshots.");
  });

  it("names files of other types, one message each, before the room message", () => {
    const picked = pickScreenshots([{ name: "clip.gif", type: "image/gif" }, { name: "", type: "application/pdf" }, png("a"), png("b")], 4);
    expect(picked.accepted.map((file) => file.name)).toEqual(["a"]);
    expect(picked.error).toBe(
      "clip.gif isn't a PNG, JPEG or WebP image. That file isn't a PNG, JPEG or WebP image. A report takes up to 5 screenshots.",
    );
  });

  it("clears the error line when everything fits", () => {
    expect(pickScreenshots([png("a")], 0).error).toBe("");
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KiB"],
    [1_048_575, "1024 KiB"],
    [1_048_576, "1.0 MiB"],
    [4_194_304, "4.0 MiB"],
    [1_572_864, "1.5 MiB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});
