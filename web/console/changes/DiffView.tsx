// The diff renderer behind the console's rules: safe parsing, one file per view, notices for what
// cannot be drawn, and the accessibility pass after every render. Loaded only in lazy chunks.
import { FileDiff, MultiFileDiff, PatchDiff, type FileDiffOptions } from "@pierre/diffs/react";
import type { DiffLineAnnotation, FileContents, FileDiffMetadata, HunkSeparators, SelectedLineRange } from "@pierre/diffs";
import { useMemo, useSyncExternalStore, type CSSProperties, type ReactNode } from "react";

import { cn } from "../../ui/lib/cn";
import { DIFF_INJECTED_CSS, DIFF_THEMES, pageTheme, subscribePageTheme, type PageTheme } from "../rendering/code-theme.ts";
import { applyDiffAccessibility, watchGutterButtonLabel } from "./diff-accessibility.ts";
import { textCacheKey } from "./fnv1a.ts";
import { parsePatch, type PatchFallback } from "./patch-parser.ts";

export const DiffViewTexts = Object.freeze({
  binary: "Binary file preview is unavailable.",
  oneFileVersion: "Both file versions are required to render this diff.",
  multipleFiles: "DiffView accepts a patch for one file; this patch contains multiple files.",
  truncated: "This diff was truncated and may be incomplete.",
});

export interface DiffViewFile {
  readonly name: string;
  readonly contents: string;
  readonly cacheKey?: string;
}

export interface DiffViewProps<A = undefined> {
  readonly patch?: string;
  readonly fileDiff?: FileDiffMetadata;
  readonly oldFile?: DiffViewFile;
  readonly newFile?: DiffViewFile;
  readonly binary?: boolean;
  readonly binaryFallback?: ReactNode;
  readonly layout?: "unified" | "split";
  readonly showFileHeader?: boolean;
  readonly showLineNumbers?: boolean;
  readonly wrapLines?: boolean;
  readonly truncated?: boolean;
  readonly truncatedNotice?: ReactNode;
  readonly annotations?: DiffLineAnnotation<A>[];
  readonly renderAnnotation?: (annotation: DiffLineAnnotation<A>, fileDiff: FileDiffMetadata) => ReactNode;
  readonly renderGutterUtility?: FileDiffRenderGutter;
  /** The renderer's own gutter button instead of a rendered one: called with the selected or hovered lines. */
  readonly onGutterUtilityClick?: (range: SelectedLineRange) => void;
  readonly gutterUtilityLabel?: string;
  readonly onLineSelected?: (range: SelectedLineRange | null) => void;
  readonly selectedLines?: SelectedLineRange | null;
  readonly renderHeaderFilenameSuffix?: (fileDiff: FileDiffMetadata) => ReactNode;
  readonly renderParseFallback?: (fallback: PatchFallback) => ReactNode;
  readonly collapsedContextThreshold?: number;
  readonly expandUnchanged?: boolean;
  readonly expansionLineCount?: number;
  readonly hunkSeparators?: Exclude<HunkSeparators, "custom">;
  readonly loadDiffFiles?: FileDiffOptions<A, undefined>["loadDiffFiles"];
  readonly themeType?: PageTheme;
  /** Code font size in pixels. */
  readonly fontSize?: number;
  /** Called after each render with the rendered height, so callers can tell when the diff has been laid out. */
  readonly onRendered?: (height: number) => void;
  readonly className?: string;
  readonly style?: CSSProperties;
}

type FileDiffRenderGutter = NonNullable<Parameters<typeof FileDiff>[0]["renderGutterUtility"]>;

function usePageTheme(): PageTheme {
  return useSyncExternalStore(
    (onChange) => subscribePageTheme(() => onChange()),
    () => pageTheme(),
    () => "system",
  );
}

function Notice({ children }: { children: ReactNode }) {
  return <div className="px-3 py-2 text-sm text-muted-foreground">{children}</div>;
}

function withCacheKey(file: DiffViewFile): FileContents {
  return { name: file.name, contents: file.contents, cacheKey: file.cacheKey ?? textCacheKey(file.name, file.contents) };
}

export function DiffView<A = undefined>({
  patch = "",
  fileDiff,
  oldFile,
  newFile,
  binary = false,
  binaryFallback,
  layout = "unified",
  showFileHeader = true,
  showLineNumbers = true,
  wrapLines = false,
  truncated = false,
  truncatedNotice,
  annotations,
  renderAnnotation,
  renderGutterUtility,
  onGutterUtilityClick,
  gutterUtilityLabel,
  onLineSelected,
  selectedLines,
  renderHeaderFilenameSuffix,
  renderParseFallback,
  collapsedContextThreshold,
  expandUnchanged,
  expansionLineCount,
  hunkSeparators,
  loadDiffFiles,
  themeType,
  fontSize,
  onRendered,
  className,
  style,
}: DiffViewProps<A>) {
  const theme = usePageTheme();
  const parsed = useMemo(() => (fileDiff || oldFile || newFile ? null : parsePatch(patch)), [patch, fileDiff, oldFile, newFile]);

  const options = useMemo((): FileDiffOptions<A, undefined> => {
    const renderedName = () => fileDiff?.name ?? newFile?.name ?? oldFile?.name ?? parsed?.files[0]?.name ?? "";
    return {
      diffStyle: layout,
      disableFileHeader: !showFileHeader,
      disableLineNumbers: !showLineNumbers,
      enableGutterUtility: renderGutterUtility !== undefined || onGutterUtilityClick !== undefined,
      ...(onGutterUtilityClick && !renderGutterUtility ? { onGutterUtilityClick } : {}),
      enableLineSelection: onLineSelected !== undefined,
      ...(onLineSelected ? { onLineSelected } : {}),
      ...(collapsedContextThreshold !== undefined ? { collapsedContextThreshold } : {}),
      ...(expandUnchanged !== undefined ? { expandUnchanged } : {}),
      ...(expansionLineCount !== undefined ? { expansionLineCount } : {}),
      ...(hunkSeparators !== undefined ? { hunkSeparators } : {}),
      ...(loadDiffFiles !== undefined ? { loadDiffFiles } : {}),
      overflow: wrapLines ? "wrap" : "scroll",
      theme: DIFF_THEMES,
      themeType: themeType ?? theme,
      unsafeCSS: DIFF_INJECTED_CSS,
      preferredHighlighter: "shiki-js",
      onPostRender(node, _instance, phase) {
        if (phase === "unmount") return;
        const root = node.shadowRoot ?? node;
        applyDiffAccessibility(root, { wrapped: wrapLines, fileName: renderedName(), ...(gutterUtilityLabel ? { utilityLabel: gutterUtilityLabel } : {}) });
        if (gutterUtilityLabel) watchGutterButtonLabel(root, gutterUtilityLabel);
        onRendered?.(node.getBoundingClientRect().height);
      },
    };
  }, [
    layout,
    showFileHeader,
    showLineNumbers,
    renderGutterUtility,
    onGutterUtilityClick,
    gutterUtilityLabel,
    onLineSelected,
    collapsedContextThreshold,
    expandUnchanged,
    expansionLineCount,
    hunkSeparators,
    loadDiffFiles,
    wrapLines,
    themeType,
    theme,
    onRendered,
    fileDiff,
    newFile,
    oldFile,
    parsed,
  ]);

  const shared = {
    options,
    ...(annotations ? { lineAnnotations: annotations } : {}),
    ...(renderAnnotation ? { renderAnnotation } : {}),
    ...(renderGutterUtility ? { renderGutterUtility } : {}),
    ...(selectedLines !== undefined ? { selectedLines } : {}),
    ...(renderHeaderFilenameSuffix ? { renderHeaderFilenameSuffix } : {}),
    style: { ...(fontSize !== undefined ? { "--diffs-font-size": `${fontSize}px` } : {}), ...style } as CSSProperties,
  };

  let body: ReactNode;
  if (binary) body = <Notice>{binaryFallback ?? DiffViewTexts.binary}</Notice>;
  else if (oldFile && newFile) body = <MultiFileDiff<A> oldFile={withCacheKey(oldFile)} newFile={withCacheKey(newFile)} {...shared} />;
  else if (oldFile || newFile) body = <Notice>{DiffViewTexts.oneFileVersion}</Notice>;
  else if (!fileDiff && parsed && !parsed.ok && parsed.fallback)
    body = renderParseFallback ? renderParseFallback(parsed.fallback) : <Notice>{parsed.fallback.message}</Notice>;
  else if (!fileDiff && parsed && parsed.files.length > 1) body = <Notice>{DiffViewTexts.multipleFiles}</Notice>;
  else if (fileDiff ?? parsed?.files[0]) body = <FileDiff<A> fileDiff={(fileDiff ?? parsed?.files[0]) as FileDiffMetadata} {...shared} />;
  else body = <PatchDiff<A> patch={patch} {...shared} />;

  return (
    <div data-slot="diff-view" className={cn("min-w-0", className)}>
      {truncated ? <div className="border-b border-border bg-muted px-3 py-1.5 text-xs text-muted-foreground">{truncatedNotice ?? DiffViewTexts.truncated}</div> : null}
      {body}
    </div>
  );
}
