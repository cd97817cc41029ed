// A tree of file paths with git status marks, folder compaction and an optional search.
import { useMemo, useState } from "react";

import { cn } from "../../ui/lib/cn";
import { SearchField } from "./SearchField.tsx";
import { Tree, TreeItem } from "./Tree.tsx";
import { buildFileTree, displayTree, folderPaths, searchTree, type DisplayNode } from "./tree-model.ts";

export type GitFileStatus = "added" | "untracked" | "modified" | "renamed" | "deleted" | "conflicted";

export const GIT_STATUS_MARKS: Readonly<Record<GitFileStatus, { mark: string; label: string; tone: string }>> = {
  added: { mark: "A", label: "Added", tone: "text-success" },
  untracked: { mark: "U", label: "Untracked", tone: "text-success" },
  modified: { mark: "M", label: "Modified", tone: "text-warning" },
  renamed: { mark: "R", label: "Renamed", tone: "text-info" },
  deleted: { mark: "D", label: "Deleted", tone: "text-destructive" },
  conflicted: { mark: "!", label: "Conflicted", tone: "text-destructive" },
};

export interface FileTreeProps {
  readonly paths: readonly string[];
  readonly gitStatus?: readonly { path: string; status: GitFileStatus }[];
  readonly selectedPath?: string | null;
  readonly onSelectionChange?: (path: string, selection: string[]) => void;
  readonly search?: boolean;
  readonly searchValue?: string;
  readonly defaultSearchValue?: string;
  readonly onSearchValueChange?: (value: string) => void;
  readonly searchPlaceholder?: string;
  readonly initialExpansion?: "open" | number;
  readonly treeAriaLabel?: string;
  readonly flush?: boolean;
  readonly className?: string;
}

const withoutSlash = (path: string) => (path.endsWith("/") ? path.slice(0, -1) : path);

export function FileTree({
  paths,
  gitStatus = [],
  selectedPath,
  onSelectionChange,
  search = false,
  searchValue,
  defaultSearchValue = "",
  onSearchValueChange,
  searchPlaceholder = "Search…",
  initialExpansion = "open",
  treeAriaLabel = "Files",
  flush = false,
  className,
}: FileTreeProps) {
  const [innerQuery, setInnerQuery] = useState(defaultSearchValue);
  const query = search ? (searchValue ?? innerQuery) : "";
  const setQuery = (value: string) => {
    if (searchValue === undefined) setInnerQuery(value);
    onSearchValueChange?.(value);
  };
  const full = useMemo(() => buildFileTree(paths), [paths]);
  const nodes = useMemo(() => displayTree(searchTree(full, query)), [full, query]);
  const allNodes = useMemo(() => displayTree(full), [full]);
  const searching = query.trim() !== "";
  // Folders the user opened or closed keep that state; the others follow the initial expansion.
  const [userExpansion, setUserExpansion] = useState<ReadonlyMap<string, boolean>>(new Map());
  const expanded = useMemo(() => {
    if (searching) return folderPaths(nodes);
    const initial = new Set(initialExpansion === "open" ? folderPaths(allNodes) : folderPaths(allNodes, initialExpansion));
    return folderPaths(allNodes).filter((path) => userExpansion.get(path) ?? initial.has(path));
  }, [searching, nodes, allNodes, initialExpansion, userExpansion]);

  const statuses = useMemo(() => new Map(gitStatus.map((entry) => [withoutSlash(entry.path), entry.status])), [gitStatus]);
  const changedFolders = useMemo(() => {
    const folders = new Set<string>();
    for (const path of statuses.keys()) {
      const parts = path.split("/");
      for (let end = 1; end < parts.length; end += 1) folders.add(parts.slice(0, end).join("/"));
    }
    return folders;
  }, [statuses]);

  const selected = selectedPath ? [withoutSlash(selectedPath)] : [];
  const directories = useMemo(() => new Set(folderPaths(allNodes)), [allNodes]);

  const renderNode = (node: DisplayNode) => {
    const status = node.directory ? undefined : statuses.get(node.path);
    const mark = status ? GIT_STATUS_MARKS[status] : undefined;
    const trailing = node.directory ? (
      changedFolders.has(node.path) ? (
        <span title="Contains changes" className="ms-auto inline-flex items-center">
          <span aria-hidden="true" className="size-1.5 rounded-full bg-muted-foreground" />
          <span className="sr-only">Contains changes</span>
        </span>
      ) : null
    ) : mark ? (
      <span title={mark.label} className={cn("ms-auto font-mono text-xs", mark.tone)}>
        <span aria-hidden="true">{mark.mark}</span>
        <span className="sr-only">{mark.label}</span>
      </span>
    ) : null;
    return (
      <TreeItem
        key={node.path}
        value={node.path}
        textValue={node.label}
        label={<span className="truncate">{node.label}</span>}
        trailing={trailing}
      >
        {node.directory && node.children.length > 0 ? node.children.map(renderNode) : undefined}
      </TreeItem>
    );
  };

  return (
    <div data-slot="file-tree" className={cn("flex min-h-0 flex-col gap-2", !flush && "rounded-md border border-border p-2", className)}>
      {search ? (
        <SearchField
          label="Search files"
          hideLabel
          size="sm"
          value={query}
          onValueChange={setQuery}
          placeholder={searchPlaceholder}
          spellCheck={false}
          autoComplete="off"
        />
      ) : null}
      {searching && nodes.length === 0 ? (
        <p className="px-2 py-1 text-sm text-muted-foreground">No files match “{query.trim()}”.</p>
      ) : (
        <Tree
          aria-label={treeAriaLabel}
          size="sm"
          selectionMode="single"
          selected={selected}
          onSelectedChange={(next) => {
            const chosen = next[0];
            if (chosen === undefined) return;
            const path = directories.has(chosen) ? `${chosen}/` : chosen;
            onSelectionChange?.(path, next.map((value) => (directories.has(value) ? `${value}/` : value)));
          }}
          expanded={expanded}
          onExpandedChange={(next) => {
            if (searching) return;
            const open = new Set(next);
            setUserExpansion(new Map(folderPaths(allNodes).map((path) => [path, open.has(path)])));
          }}
          className="min-h-0 overflow-auto"
        >
          {nodes.map(renderNode)}
        </Tree>
      )}
    </div>
  );
}
