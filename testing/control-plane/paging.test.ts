import { Code } from "@connectrpc/connect";
import { describe, expect, it } from "vitest";

import { pageOf } from "./paging";

const items = ["a", "b", "c", "d", "e"];

describe("pageOf", () => {
  it("walks a list in pages of the asked size", () => {
    const pages: string[][] = [];
    let pageToken = "";
    do {
      const page = pageOf(items, { pageSize: 2, pageToken });
      pages.push(page.items);
      pageToken = page.nextPageToken;
    } while (pageToken !== "");
    expect(pages).toEqual([["a", "b"], ["c", "d"], ["e"]]);
  });

  it.each([
    [0, 3, ["a", "b", "c"]],
    [-1, 3, ["a", "b", "c"]],
    [10, 3, items],
  ])("page size %i with default %i", (pageSize, defaultSize, expected) => {
    expect(pageOf(items, { pageSize, pageToken: "" }, defaultSize).items).toEqual(expected);
  });

  it.each(["bogus", "offset:-1", "offset:9", "offset:1.5"])("refuses the token %j", (pageToken) => {
    expect(() => pageOf(items, { pageSize: 2, pageToken })).toThrow(
      expect.objectContaining({ code: Code.InvalidArgument }),
    );
  });
});
