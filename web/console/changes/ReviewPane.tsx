// The read-only review of a run's changes: header, changed-files tree, one card per file.
import type { SelectedLineRange } from "@pierre/diffs";
import { useEffect, useMemo, useRef, useState } from "react";

import { Checkbox } from "../../ui/components/checkbox";
import { cn } from "../../ui/lib/cn";
import { CommentBox } from "./CommentBox.tsx";
import { DiffCard, diffCardCase } from "./DiffCard.tsx";
import { FileTree, type GitFileStatus } from "./FileTree.tsx";
import type { ReviewChangeKind, ReviewFile } from "./review-files.ts";
import {
  commentSnippet,
  commentTargetLabel,
  fileFingerprint,
  isLargeReview,
  nextUnviewedIndex,
  normalizedRange,
  readViewedMarks,
  viewedStorageKey,
  writeViewedMarks,
  type CommentRange,
  type MarkStorage,
} from "./review-model.ts";
import { diffStatText, ReviewTexts } from "./review-texts.ts";

const TREE_STATUS: Readonly<Record<ReviewChangeKind, GitFileStatus>> = {
  added: "added",
  modified: "modified",
  binary: "modified",
  deleted: "deleted",
  renamed: "renamed",
};
const FILTER_ABOVE_FILES = 8;

export interface ReviewPaneProps {
  readonly files: readonly ReviewFile[];
  readonly branchLabel: string;
  readonly baseBranch?: string;
  readonly totals: { readonly additions: number; readonly deletions: number };
  /** Where viewed marks live; the page's local storage unless given. */
  readonly storage?: MarkStorage | null;
  readonly locationPath?: string;
}

function pageStorage(): MarkStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function cardElementId(path: string): string {
  return `change-${encodeURIComponent(path)}`;
}

function DiffStat({ additions, deletions }: { additions: number; deletions: number }) {
  return (
    <span data-slot="diff-stat" className="inline-flex gap-1.5 font-mono text-xs">
      <span aria-hidden="true" className="text-success">+{additions}</span>
      <span aria-hidden="true" className="text-destructive">−{deletions}</span>
      <span className="sr-only">{diffStatText(additions, deletions)}</span>
    </span>
  );
}

function PathLabel({ path }: { path: string }) {
  const slash = path.lastIndexOf("/");
  return (
    <span title={path} className="truncate font-mono text-xs">
      {slash === -1 ? null : <span className="text-muted-foreground">{path.slice(0, slash + 1)}</span>}
      <span>{path.slice(slash + 1)}</span>
    </span>
  );
}

interface OpenComment {
  readonly path: string;
  readonly fingerprint: string;
  readonly range: CommentRange;
  readonly snippet: string;
  readonly text: string;
}

export function ReviewPane({ files, branchLabel, baseBranch = "", totals, storage, locationPath }: ReviewPaneProps) {
  const marksStorage = storage === undefined ? pageStorage() : storage;
  const storageKey = viewedStorageKey(locationPath ?? globalThis.location?.pathname ?? "");
  const fingerprints = useMemo(() => files.map((file) => fileFingerprint(file)), [files]);
  const cases = useMemo(() => files.map((file) => diffCardCase(file)), [files]);
  const [chosenPath, setChosenPath] = useState<string | null>(null);
  const [viewed, setViewed] = useState<ReadonlySet<string>>(new Set());
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [layout, setLayout] = useState<"unified" | "split">("unified");
  const [comment, setComment] = useState<OpenComment | null>(null);
  const [selection, setSelection] = useState<{ path: string; range: SelectedLineRange } | null>(null);
  const large = isLargeReview(totals);
  const scrollOnChoose = useRef<string | null>(null);

  useEffect(() => {
    setViewed(readViewedMarks(marksStorage, storageKey));
    // Marks are read once, when the pane appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const currentIndex = Math.max(0, chosenPath === null ? 0 : files.findIndex((file) => file.path === chosenPath));
  const current = files[currentIndex];
  const viewedCount = fingerprints.filter((fingerprint) => viewed.has(fingerprint)).length;
  const nextUnviewed = nextUnviewedIndex(fingerprints, currentIndex, viewed);

  const choose = (index: number) => {
    const file = files[index];
    if (!file) return;
    setChosenPath(file.path);
    setComment(null);
    if (!large) scrollOnChoose.current = file.path;
  };

  useEffect(() => {
    const path = scrollOnChoose.current;
    if (path === null) return;
    scrollOnChoose.current = null;
    document.getElementById(cardElementId(path))?.scrollIntoView?.({ behavior: "smooth", block: "start" });
  });

  const setMark = (index: number, marked: boolean) => {
    const fingerprint = fingerprints[index] as string;
    const path = (files[index] as ReviewFile).path;
    const next = new Set(viewed);
    if (marked) next.add(fingerprint);
    else next.delete(fingerprint);
    setViewed(next);
    writeViewedMarks(marksStorage, storageKey, next);
    setCollapsed((before) => {
      const after = new Set(before);
      if (marked) after.add(path);
      else after.delete(path);
      return after;
    });
  };

  const openComment = (index: number, clicked: SelectedLineRange) => {
    const file = files[index] as ReviewFile;
    const cardCase = cases[index];
    if (cardCase?.kind !== "diff") return;
    const range = normalizedRange(selection?.path === file.path ? selection.range : clicked);
    setChosenPath(file.path);
    setComment({ path: file.path, fingerprint: fingerprints[index] as string, range, snippet: commentSnippet(cardCase.fileDiff, range), text: "" });
  };

  const header = (
    <header className="flex flex-wrap items-center gap-x-3 gap-y-1 border-b border-border px-3 py-2">
      <span className="truncate font-mono text-xs" title={baseBranch !== "" ? `${branchLabel} → ${baseBranch}` : undefined}>
        {branchLabel}
        {baseBranch !== "" ? (
          <>
            <span aria-hidden="true" className="mx-1 text-muted-foreground">→</span>
            <span className="sr-only"> into </span>
            {baseBranch}
          </>
        ) : null}
      </span>
      <DiffStat additions={totals.additions} deletions={totals.deletions} />
      {files.length > 0 ? (
        <>
          <span className="text-xs text-muted-foreground">
            {viewedCount} of {files.length} viewed
          </span>
          <div role="group" aria-label={ReviewTexts.layout} className="ms-auto inline-flex rounded-md border border-border p-0.5">
            {(["unified", "split"] as const).map((value) => (
              <button
                key={value}
                type="button"
                aria-pressed={layout === value}
                onClick={() => setLayout(value)}
                className="h-6 rounded-sm px-2 text-xs outline-none aria-pressed:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring"
              >
                {value === "unified" ? ReviewTexts.unified : ReviewTexts.split}
              </button>
            ))}
          </div>
        </>
      ) : null}
    </header>
  );

  if (files.length === 0) {
    return (
      <section aria-label={ReviewTexts.section} data-slot="review-pane" className="flex min-h-0 flex-col">
        {header}
        <div className="flex flex-col items-center gap-1 px-4 py-10 text-center">
          <p className="font-medium">{ReviewTexts.noChangesTitle}</p>
          <p className="text-sm text-muted-foreground">{ReviewTexts.noChangesBody}</p>
        </div>
      </section>
    );
  }

  const shown = large ? [currentIndex] : files.map((_, index) => index);

  return (
    <section aria-label={ReviewTexts.section} data-slot="review-pane" className="@container flex min-h-0 flex-col">
      {header}
      <div className="flex min-h-0 flex-1 flex-col @3xl:flex-row-reverse">
        <aside aria-label={ReviewTexts.changedFiles} className="flex h-48 shrink-0 flex-col gap-2 border-b border-border p-2 @3xl:h-auto @3xl:w-[240px] @3xl:border-b-0 @3xl:border-s">
          <h3 className="px-1 text-xs font-medium text-muted-foreground">{ReviewTexts.changedFiles}</h3>
          <FileTree
            flush
            className="min-h-0 flex-1"
            paths={files.map((file) => file.path)}
            gitStatus={files.map((file) => ({ path: file.path, status: TREE_STATUS[file.changeType] }))}
            selectedPath={current?.path ?? null}
            onSelectionChange={(path) => {
              const index = files.findIndex((file) => file.path === path);
              if (index !== -1) choose(index);
            }}
            search={files.length > FILTER_ABOVE_FILES}
            searchPlaceholder={ReviewTexts.filterFiles}
          />
          {nextUnviewed !== -1 ? (
            <button type="button" onClick={() => choose(nextUnviewed)} className="h-7 rounded-md border border-border text-xs outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring">
              {ReviewTexts.nextUnviewed}
            </button>
          ) : null}
        </aside>
        <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-3 overflow-auto p-3">
          {large ? (
            <div role="status" className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
              <span>{ReviewTexts.largeNotice}</span>
              <span>
                {currentIndex + 1} of {files.length}
              </span>
              <button type="button" disabled={currentIndex === 0} onClick={() => choose(currentIndex - 1)} className="h-6 rounded-sm border border-border px-2 disabled:opacity-50">
                {ReviewTexts.previousFile}
              </button>
              <button type="button" disabled={currentIndex === files.length - 1} onClick={() => choose(currentIndex + 1)} className="h-6 rounded-sm border border-border px-2 disabled:opacity-50">
                {ReviewTexts.nextFile}
              </button>
            </div>
          ) : null}
          {shown.map((index) => {
            const file = files[index] as ReviewFile;
            const marked = viewed.has(fingerprints[index] as string);
            const isCollapsed = marked && collapsed.has(file.path);
            const open = comment?.path === file.path ? comment : null;
            const anchorSide = open ? open.range.endSide : "additions";
            return (
              <article
                key={file.path}
                id={cardElementId(file.path)}
                tabIndex={-1}
                aria-label={file.path}
                data-current={index === currentIndex || undefined}
                className={cn("rounded-md border border-border", !large && index === currentIndex && "outline outline-2 outline-offset-2 outline-focus-ring")}
              >
                <div className="sticky top-0 z-10 flex items-center gap-2 rounded-t-md border-b border-border bg-background px-3 py-2">
                  {file.previousPath !== undefined && file.changeType === "renamed" ? (
                    <span className="truncate font-mono text-xs text-muted-foreground">{file.previousPath} →</span>
                  ) : null}
                  <PathLabel path={file.path} />
                  <span className="text-[10px] font-medium tracking-wide text-muted-foreground uppercase">{file.changeType}</span>
                  <DiffStat additions={file.additions} deletions={file.deletions} />
                  <span className="ms-auto" />
                  {marked ? (
                    <button
                      type="button"
                      aria-label={`${isCollapsed ? "Expand" : "Collapse"} ${file.path}`}
                      onClick={() =>
                        setCollapsed((before) => {
                          const after = new Set(before);
                          if (isCollapsed) after.delete(file.path);
                          else after.add(file.path);
                          return after;
                        })
                      }
                      className="h-6 rounded-sm px-2 text-xs hover:bg-accent outline-none focus-visible:ring-2 focus-visible:ring-focus-ring"
                    >
                      {isCollapsed ? "Expand" : "Collapse"}
                    </button>
                  ) : null}
                  <span className="inline-flex items-center gap-1.5 text-xs">
                    <Checkbox aria-label={`Mark ${file.path} viewed`} checked={marked} onCheckedChange={(checked) => setMark(index, checked === true)} />
                    <span aria-hidden="true">{ReviewTexts.viewed}</span>
                  </span>
                </div>
                {isCollapsed ? null : (
                  <DiffCard
                    cardCase={cases[index] as ReturnType<typeof diffCardCase>}
                    layout={layout}
                    selectedLines={selection?.path === file.path ? selection.range : null}
                    onLineSelected={(range) => setSelection(range ? { path: file.path, range } : null)}
                    onComment={(range) => openComment(index, range)}
                    annotation={
                      open
                        ? {
                            anchor: { side: anchorSide, lineNumber: open.range.end },
                            content: (
                              <CommentBox
                                target={commentTargetLabel(open.path, open.range)}
                                snippet={open.snippet}
                                text={open.text}
                                onTextChange={(text) => setComment({ ...open, text })}
                                onCancel={() => setComment(null)}
                              />
                            ),
                          }
                        : null
                    }
                  />
                )}
              </article>
            );
          })}
        </div>
      </div>
    </section>
  );
}
