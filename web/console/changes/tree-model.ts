// The file tree's shape without React: building, natural sort, folder compaction, search,
// type-ahead and check states.

export interface TreeNode {
  readonly name: string;
  readonly path: string;
  readonly directory: boolean;
  readonly children: Map<string, TreeNode>;
}

export interface DisplayNode {
  readonly label: string;
  /** The deepest folder of a compacted chain, or the file. */
  readonly path: string;
  readonly directory: boolean;
  readonly depth: number;
  readonly children: readonly DisplayNode[];
}

function node(name: string, path: string, directory: boolean): TreeNode {
  return { name, path, directory, children: new Map() };
}

/** Paths split at "/"; a trailing "/" makes the last part a folder. */
export function buildFileTree(paths: readonly string[]): TreeNode {
  const root = node("", "", true);
  for (const raw of paths) {
    const folder = raw.endsWith("/");
    const parts = raw.split("/").filter((part) => part !== "");
    let parent = root;
    parts.forEach((part, index) => {
      const directory = index < parts.length - 1 || folder;
      const path = parts.slice(0, index + 1).join("/");
      let child = parent.children.get(part);
      if (!child) {
        child = node(part, path, directory);
        parent.children.set(part, child);
      } else if (directory && !child.directory) {
        child = { ...child, directory: true };
        parent.children.set(part, child);
      }
      parent = child;
    });
  }
  return root;
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

export function compareEntries(a: { name: string; directory: boolean }, b: { name: string; directory: boolean }): number {
  if (a.directory !== b.directory) return a.directory ? -1 : 1;
  return collator.compare(a.name, b.name) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
}

/** Sorted display nodes, a folder whose only child is a folder merged with it into one label. */
export function displayTree(root: TreeNode, depth = 1): DisplayNode[] {
  return [...root.children.values()].sort(compareEntries).map((child) => {
    let deepest = child;
    const names = [child.name];
    while (deepest.directory && deepest.children.size === 1) {
      const only = [...deepest.children.values()][0] as TreeNode;
      if (!only.directory) break;
      deepest = only;
      names.push(only.name);
    }
    return {
      label: names.join("/"),
      path: deepest.path,
      directory: deepest.directory,
      depth,
      children: deepest.directory ? displayTree(deepest, depth + names.length) : [],
    };
  });
}

/** A node whose path holds the query keeps its subtree; a folder otherwise keeps its matching descendants. */
export function searchTree(root: TreeNode, rawQuery: string): TreeNode {
  const query = rawQuery.trim().toLowerCase();
  if (query === "") return root;
  const keep = (current: TreeNode): TreeNode | null => {
    if (current.path.toLowerCase().includes(query)) return current;
    if (!current.directory) return null;
    const children = new Map<string, TreeNode>();
    for (const [name, child] of current.children) {
      const kept = keep(child);
      if (kept) children.set(name, kept);
    }
    return children.size > 0 ? { ...current, children } : null;
  };
  const children = new Map<string, TreeNode>();
  for (const [name, child] of root.children) {
    const kept = keep(child);
    if (kept) children.set(name, kept);
  }
  return { ...root, children };
}

export function folderPaths(nodes: readonly DisplayNode[], maxDepth = Infinity): string[] {
  return nodes.flatMap((item) =>
    item.directory ? [...(item.depth <= maxDepth ? [item.path] : []), ...folderPaths(item.children, maxDepth)] : [],
  );
}

/** The item type-ahead lands on: the whole buffer first (from the focused item on), then cycling a repeated character. */
export function typeAheadIndex(labels: readonly string[], focusedIndex: number, buffer: string): number {
  const wanted = buffer.toLowerCase();
  const count = labels.length;
  const from = (start: number, prefix: string) => {
    for (let step = 0; step < count; step += 1) {
      const index = (start + step) % count;
      if ((labels[index] ?? "").toLowerCase().startsWith(prefix)) return index;
    }
    return -1;
  };
  if (count === 0 || wanted === "") return -1;
  const after = (focusedIndex + 1) % count;
  if (wanted.length === 1) return from(after, wanted);
  const whole = from(Math.max(focusedIndex, 0), wanted);
  if (whole !== -1) return whole;
  const repeated = [...wanted].every((char) => char === wanted[0]);
  return repeated ? from(after, wanted[0] as string) : -1;
}

export type CheckState = "checked" | "unchecked" | "mixed";

export interface CheckItem {
  readonly value: string;
  readonly parent: string | null;
  readonly disabled: boolean;
}

function childrenOf(items: readonly CheckItem[]): Map<string | null, CheckItem[]> {
  const byParent = new Map<string | null, CheckItem[]>();
  for (const item of items) {
    const siblings = byParent.get(item.parent);
    if (siblings) siblings.push(item);
    else byParent.set(item.parent, [item]);
  }
  return byParent;
}

/** Leaves are checked when listed; a parent is checked when all its children are, unchecked when none, else mixed. */
export function checkStates(items: readonly CheckItem[], checked: ReadonlySet<string>): Map<string, CheckState> {
  const byParent = childrenOf(items);
  const states = new Map<string, CheckState>();
  const stateOf = (value: string): CheckState => {
    const known = states.get(value);
    if (known) return known;
    const children = byParent.get(value) ?? [];
    let state: CheckState;
    if (children.length === 0) state = checked.has(value) ? "checked" : "unchecked";
    else {
      const childStates = children.map((child) => stateOf(child.value));
      state = childStates.every((s) => s === "checked") ? "checked" : childStates.every((s) => s === "unchecked") ? "unchecked" : "mixed";
    }
    states.set(value, state);
    return state;
  };
  for (const item of items) stateOf(item.value);
  return states;
}

/** Toggles the enabled leaves under an item together; the result lists every item whose state is checked. */
export function toggleCheck(items: readonly CheckItem[], checked: ReadonlySet<string>, value: string): string[] {
  const byParent = childrenOf(items);
  const itemsByValue = new Map(items.map((item) => [item.value, item]));
  const leaves: CheckItem[] = [];
  const collect = (current: string) => {
    const children = byParent.get(current) ?? [];
    if (children.length === 0) {
      const item = itemsByValue.get(current);
      if (item && !item.disabled) leaves.push(item);
    }
    for (const child of children) if (!child.disabled) collect(child.value);
  };
  collect(value);
  const states = checkStates(items, checked);
  const leafChecked = new Set([...checked].filter((v) => (byParent.get(v) ?? []).length === 0 || !itemsByValue.has(v)));
  for (const [v, state] of states) if (state === "checked" && (byParent.get(v) ?? []).length === 0) leafChecked.add(v);
  const checkAll = leaves.some((leaf) => !leafChecked.has(leaf.value));
  for (const leaf of leaves) {
    if (checkAll) leafChecked.add(leaf.value);
    else leafChecked.delete(leaf.value);
  }
  const next = checkStates(items, leafChecked);
  return items.filter((item) => next.get(item.value) === "checked").map((item) => item.value);
}
