import { describe, expect, it } from "vitest";

import { PageCollector, type PageRequest } from "./page-collector.ts";

function pagesOf(pages: readonly (readonly [string[], string])[]) {
  const requests: PageRequest[] = [];
  const list = async (request: PageRequest) => {
    requests.push(request);
    const [items, nextPageToken] = pages[requests.length - 1] ?? [[], ""];
    return { items, nextPageToken };
  };
  return { list, requests };
}

describe("PageCollector", () => {
  it("follows trimmed tokens until an empty one", async () => {
    const { list, requests } = pagesOf([
      [["a", "b"], " t1 "],
      [["c"], "t2"],
      [[], "  "],
    ]);
    expect(await PageCollector(list, { pageSize: 2 })).toEqual(["a", "b", "c"]);
    expect(requests).toEqual([
      { pageSize: 2, pageToken: "" },
      { pageSize: 2, pageToken: "t1" },
      { pageSize: 2, pageToken: "t2" },
    ]);
  });

  it("asks for 500 at a time unless told otherwise", async () => {
    const { list, requests } = pagesOf([[["a"], ""]]);
    await PageCollector(list);
    expect(requests).toEqual([{ pageSize: 500, pageToken: "" }]);
  });

  it("fails on a token it has already followed instead of looping", async () => {
    const { list, requests } = pagesOf([
      [["a"], "t1"],
      [["b"], "t2"],
      [["c"], "t1"],
    ]);
    await expect(PageCollector(list)).rejects.toThrow("List pagination returned a repeated page token");
    expect(requests).toHaveLength(3);
  });

  it("stops with the caller's abort reason", async () => {
    const controller = new AbortController();
    const reason = new Error("left the page");
    const { list, requests } = pagesOf([
      [["a"], "t1"],
      [["b"], ""],
    ]);
    const aborting = async (request: PageRequest) => {
      const page = await list(request);
      controller.abort(reason);
      return page;
    };
    await expect(PageCollector(aborting, { signal: controller.signal })).rejects.toBe(reason);
    expect(requests).toHaveLength(1);
  });
});
