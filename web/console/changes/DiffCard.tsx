// The body of one file's card: the first case that applies, else the diff.
import type { DiffLineAnnotation, FileDiffMetadata, SelectedLineRange } from "@pierre/diffs";
import { useState, type ReactNode } from "react";

import { DiffView } from "./DiffView.tsx";
import { parsePatch, type PatchFallbackReason } from "./patch-parser.ts";
import type { ReviewFile } from "./review-files.ts";
import { reviewCacheName, type LineSide } from "./review-model.ts";
import { DiffCardTexts, ReviewTexts } from "./review-texts.ts";

export type DiffCardCase =
  | { readonly kind: "message"; readonly title: string; readonly body: string }
  | { readonly kind: "diff"; readonly fileDiff: FileDiffMetadata };

const PARSE_TITLES: Readonly<Record<PatchFallbackReason, string>> = {
  "empty-patch": DiffCardTexts.emptyPatch,
  "no-files": DiffCardTexts.noFiles,
  "parse-error": DiffCardTexts.unparsable,
};

export function diffCardCase(file: ReviewFile): DiffCardCase {
  const message = (title: string, body: string): DiffCardCase => ({ kind: "message", title, body });
  if (file.snapshotDiffTruncated) return message(DiffCardTexts.snapshotTruncated[0], file.snapshotDiffMessage ?? DiffCardTexts.snapshotTruncated[1]);
  if (file.diffTruncated) return message(...DiffCardTexts.fileTruncated);
  if (file.isBinary) return message(...DiffCardTexts.binary);
  const parsed = parsePatch(file.patch ?? "", reviewCacheName(file.path));
  if (parsed.fallback) return message(PARSE_TITLES[parsed.fallback.reason], parsed.fallback.message);
  if (parsed.files.length > 1) return message(...DiffCardTexts.severalFiles);
  const fileDiff = parsed.files[0] as FileDiffMetadata;
  if (fileDiff.hunks.length === 0) return message(file.changeType === "renamed" ? DiffCardTexts.renamedOnly : DiffCardTexts.metadataOnly, DiffCardTexts.metadataBody);
  return { kind: "diff", fileDiff };
}

export interface CommentAnchor {
  readonly side: LineSide;
  readonly lineNumber: number;
}

export type LineRange = SelectedLineRange;

export interface DiffCardProps {
  readonly cardCase: DiffCardCase;
  readonly layout: "unified" | "split";
  readonly selectedLines: SelectedLineRange | null;
  readonly onLineSelected: (range: SelectedLineRange | null) => void;
  /** The gutter button: the selected lines, else the hovered one. */
  readonly onComment: (range: SelectedLineRange) => void;
  readonly annotation: { readonly anchor: CommentAnchor; readonly content: ReactNode } | null;
}

export function DiffCard({ cardCase, layout, selectedLines, onLineSelected, onComment, annotation }: DiffCardProps) {
  const [laidOut, setLaidOut] = useState(false);
  if (cardCase.kind === "message") {
    return (
      <div data-slot="diff-card-message" className="flex flex-col gap-1 px-4 py-3 text-sm">
        <p className="font-medium">{cardCase.title}</p>
        <p className="text-muted-foreground">{cardCase.body}</p>
      </div>
    );
  }
  const annotations: DiffLineAnnotation<string>[] = annotation ? [{ side: annotation.anchor.side, lineNumber: annotation.anchor.lineNumber, metadata: "comment" }] : [];
  return (
    <div data-slot="diff-card">
      {laidOut ? null : (
        <p role="status" className="px-4 py-2 text-xs text-muted-foreground">
          {ReviewTexts.loadingDiff}
        </p>
      )}
      <DiffView<string>
        fileDiff={cardCase.fileDiff}
        layout={layout}
        wrapLines
        showFileHeader={false}
        fontSize={12}
        selectedLines={selectedLines}
        onLineSelected={onLineSelected}
        annotations={annotations}
        renderAnnotation={() => annotation?.content ?? null}
        onGutterUtilityClick={onComment}
        gutterUtilityLabel={ReviewTexts.comment}
        onRendered={(height) => {
          if (height > 0) setLaidOut(true);
        }}
      />
    </div>
  );
}
