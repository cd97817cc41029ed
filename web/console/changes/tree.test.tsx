import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { FileTree } from "./FileTree.tsx";
import { Tree, TreeItem, TYPE_AHEAD_RESET_MS, type TreeSelectionMode } from "./Tree.tsx";
import { buildFileTree, displayTree, searchTree, toggleCheck, typeAheadIndex } from "./tree-model.ts";

afterEach(cleanup);

const focused = () => document.activeElement?.getAttribute("data-value");
const press = (key: string, init: Partial<KeyboardEventInit> = {}) => {
  fireEvent.keyDown(document.activeElement as Element, { key, ...init });
};

function Sample(props: { mode?: TreeSelectionMode; checkboxes?: boolean; dir?: "ltr" | "rtl"; onSelected?: (v: string[]) => void; onChecked?: (v: string[]) => void; defaultChecked?: string[] }) {
  return (
    <Tree
      aria-label="Sample"
      selectionMode={props.mode}
      checkboxes={props.checkboxes}
      dir={props.dir}
      defaultExpanded={["src"]}
      onSelectedChange={props.onSelected}
      onCheckedChange={props.onChecked}
      defaultChecked={props.defaultChecked}
    >
      <TreeItem value="src" label="src">
        <TreeItem value="src/a" label="a.ts" />
        <TreeItem value="src/b" label="b.ts" />
        <TreeItem value="src/locked" label="locked.ts" disabled />
      </TreeItem>
      <TreeItem value="docs" label="docs">
        <TreeItem value="docs/readme" label="readme.md" />
      </TreeItem>
      <TreeItem value="top" label="top.txt" />
    </Tree>
  );
}

const startOn = (value: string) => act(() => (screen.getAllByRole("treeitem").find((item) => item.dataset.value === value) as HTMLElement).focus());

describe("Tree by keyboard", () => {
  it("keeps one item in the tab order, the first visible", () => {
    render(<Sample />);
    const tabbable = screen.getAllByRole("treeitem").filter((item) => item.tabIndex === 0);
    expect(tabbable.map((item) => item.dataset.value)).toEqual(["src"]);
  });

  // [selection mode, keys from the focused item, focused afterwards, selection reported last]
  it.each<[TreeSelectionMode, string, string[], string, string[] | undefined]>([
    ["single", "src", ["ArrowDown", "ArrowDown"], "src/b", undefined],
    ["single", "src/a", ["ArrowDown", "ArrowDown"], "docs", undefined], // the disabled leaf is skipped
    ["single", "src/b", ["ArrowUp"], "src/a", undefined],
    ["single", "src/a", ["End"], "top", undefined],
    ["single", "top", ["Home"], "src", undefined],
    ["single", "src/a", ["ArrowLeft"], "src", undefined],
    ["single", "src/b", [" "], "src/b", ["src/b"]],
    ["single", "src/b", ["Enter"], "src/b", ["src/b"]],
    ["multiple", "src/a", [" ", "ArrowDown", " "], "src/b", ["src/a", "src/b"]],
    ["multiple", "src/a", [" ", "Shift+ArrowDown", "Shift+ArrowDown"], "docs", ["src/a", "src/b", "docs"]],
    ["multiple", "src", ["Control+a"], "src", ["src", "src/a", "src/b", "docs", "top"]],
    ["none", "src/b", [" ", "Enter"], "src/b", undefined],
  ])("%s mode: from %s, %j focuses %s", (mode, start, keys, after, reported) => {
    const onSelected = vi.fn();
    render(<Sample mode={mode} onSelected={onSelected} />);
    startOn(start);
    for (const chord of keys) {
      const [modifier, key] = chord.includes("+") ? (chord.split("+") as [string, string]) : ["", chord];
      press(key, { shiftKey: modifier === "Shift", ctrlKey: modifier === "Control" });
    }
    expect(focused()).toBe(after);
    if (reported === undefined) expect(onSelected).not.toHaveBeenCalled();
    else expect(onSelected).toHaveBeenLastCalledWith(reported);
  });

  it.each([
    ["ltr", "ArrowRight", "ArrowLeft"],
    ["rtl", "ArrowLeft", "ArrowRight"],
  ] as const)("opens, enters, leaves and closes a folder with the arrows in %s", (dir, forward, backward) => {
    render(<Sample dir={dir} />);
    startOn("docs");
    const docs = () => screen.getAllByRole("treeitem").find((item) => item.dataset.value === "docs") as HTMLElement;
    expect(docs().getAttribute("aria-expanded")).toBe("false");
    press(forward);
    expect(docs().getAttribute("aria-expanded")).toBe("true");
    press(forward);
    expect(focused()).toBe("docs/readme");
    press(backward);
    expect(focused()).toBe("docs");
    press(backward);
    expect(docs().getAttribute("aria-expanded")).toBe("false");
  });

  it("opens every folder at the focused level with *", () => {
    render(<Sample />);
    startOn("top");
    press("*");
    const expandedFolders = screen.getAllByRole("treeitem").filter((item) => item.getAttribute("aria-expanded") === "true");
    expect(expandedFolders.map((item) => item.dataset.value)).toEqual(["src", "docs"]);
  });

  it("moves the focus to the folder when the focused child is hidden by closing it", () => {
    render(<Sample />);
    startOn("src/b");
    act(() => fireEvent.click(screen.getAllByRole("treeitem")[0]!.querySelector("[data-slot=tree-chevron]")!));
    expect(focused()).toBe("src");
  });
});

describe("Tree type-ahead", () => {
  function Names() {
    return (
      <Tree aria-label="Names">
        {["apple", "banana", "bbq", "berry", "cherry"].map((name) => (
          <TreeItem key={name} value={name} label={name} />
        ))}
      </Tree>
    );
  }

  it("cycles a repeated character, finds a longer prefix first, and forgets after the pause", () => {
    vi.useFakeTimers();
    try {
      render(<Names />);
      startOn("apple");
      press("b");
      expect(focused()).toBe("banana");
      press("b"); // "bb": the item starting with "bb" wins over cycling
      expect(focused()).toBe("bbq");
      act(() => vi.advanceTimersByTime(TYPE_AHEAD_RESET_MS));
      press("b");
      expect(focused()).toBe("berry");
      act(() => vi.advanceTimersByTime(TYPE_AHEAD_RESET_MS - 1));
      press("e"); // still "be…": berry stays
      expect(focused()).toBe("berry");
      act(() => vi.advanceTimersByTime(TYPE_AHEAD_RESET_MS));
      press("C");
      expect(focused()).toBe("cherry");
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    // labels, focused, buffer, landing
    [["bar", "baz", "foo"], 0, "b", 1],
    [["bar", "baz", "foo"], 1, "b", 0],
    [["bar", "bbq", "baz"], 0, "bb", 1],
    [["bar", "baz", "bun"], 0, "bb", 1], // no "bb…": cycles on "b"
    [["bar", "baz", "foo"], 2, "ba", 0],
    [["bar", "baz"], 0, "zz", -1],
  ])("%j from %i with %j lands on %i", (labels, from, buffer, landing) => {
    expect(typeAheadIndex(labels, from, buffer)).toBe(landing);
  });
});

describe("Tree check boxes", () => {
  it("checks all enabled leaves of a partly checked folder and leaves the disabled one as it was", () => {
    const onChecked = vi.fn();
    render(<Sample checkboxes onChecked={onChecked} defaultChecked={["src/a"]} />);
    const src = screen.getAllByRole("treeitem")[0]!;
    expect(src.getAttribute("aria-checked")).toBe("mixed");
    startOn("src");
    press(" ");
    expect(onChecked).toHaveBeenLastCalledWith(["src/a", "src/b"]);
    // The disabled leaf stays unchecked, so the folder is still mixed.
    expect(src.getAttribute("aria-checked")).toBe("mixed");
    press("Enter");
    expect(onChecked).toHaveBeenLastCalledWith([]);
  });

  it("computes the result from the leaves", () => {
    const items = [
      { value: "f", parent: null, disabled: false },
      { value: "f/a", parent: "f", disabled: false },
      { value: "f/b", parent: "f", disabled: false },
    ];
    expect(toggleCheck(items, new Set(["f/a"]), "f")).toEqual(["f", "f/a", "f/b"]);
    expect(toggleCheck(items, new Set(["f", "f/a", "f/b"]), "f/a")).toEqual(["f/b"]);
  });
});

describe("FileTree", () => {
  const paths = ["deep/er/est/file2.ts", "deep/er/est/file10.ts", "zeta.txt", "alpha/", "alpha/x.md", "b.txt"];

  it("compacts single-folder chains, puts folders first and sorts names naturally", () => {
    const nodes = displayTree(buildFileTree(paths));
    expect(nodes.map((node) => [node.label, node.depth])).toEqual([
      ["alpha", 1],
      ["deep/er/est", 1],
      ["b.txt", 1],
      ["zeta.txt", 1],
    ]);
    const chain = nodes[1]!;
    expect(chain.path).toBe("deep/er/est");
    expect(chain.children.map((child) => [child.label, child.depth])).toEqual([
      ["file2.ts", 4],
      ["file10.ts", 4],
    ]);
  });

  it("keeps a folder chain with only the matching file when searching", () => {
    const nodes = displayTree(searchTree(buildFileTree(paths), "  FILE10 "));
    expect(nodes).toHaveLength(1);
    expect(nodes[0]?.label).toBe("deep/er/est");
    expect(nodes[0]?.children.map((child) => child.label)).toEqual(["file10.ts"]);
    // A match on a folder keeps its whole subtree.
    expect(displayTree(searchTree(buildFileTree(paths), "deep/er"))[0]?.children).toHaveLength(2);
  });

  function Controlled() {
    const [selected, setSelected] = useState<string | null>("b.txt");
    return (
      <>
        <FileTree
          paths={paths}
          search
          gitStatus={[{ path: "deep/er/est/file2.ts", status: "added" }, { path: "b.txt", status: "deleted" }]}
          selectedPath={selected}
          onSelectionChange={(path) => setSelected(path)}
        />
        <output data-testid="chosen">{selected}</output>
      </>
    );
  }

  it("shows status marks, the changed-folder dot, reports folders with a slash and searches with a message", () => {
    render(<Controlled />);
    const tree = screen.getByRole("tree", { name: "Files" });
    const b = within(tree).getAllByRole("treeitem").find((item) => item.dataset.value === "b.txt")!;
    expect(b.getAttribute("aria-selected")).toBe("true");
    expect(within(b).getByTitle("Deleted").textContent).toBe("DDeleted");
    expect(within(tree).getAllByTitle("Contains changes")).toHaveLength(1);
    const chain = within(tree).getAllByRole("treeitem").find((item) => item.dataset.value === "deep/er/est")!;
    act(() => chain.focus());
    press("Enter");
    expect(screen.getByTestId("chosen").textContent).toBe("deep/er/est/");

    const field = screen.getByRole("searchbox", { name: "Search files" });
    fireEvent.change(field, { target: { value: "nothing-like-it" } });
    expect(screen.getByText("No files match “nothing-like-it”.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(screen.getByRole("tree", { name: "Files" })).toBeTruthy();
  });
});
