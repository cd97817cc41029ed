// Small texts of the tool card: its title, shortened paths and the links of search results.
import { compactionCaption } from "../transcript/tool-captions.ts";
import { askUserQuestion, stripStatusPrefix, type ToolRow } from "../transcript/tool-row.ts";
import { toolTitle } from "../transcript/tool-titles.ts";
import { commandName } from "./tool-card-model.ts";

/** A search result's link, only for a URL that parses with http or https; its domain from the parsed URL. */
export function safeSearchLink(url: string): { readonly href: string; readonly domain: string } | undefined {
  let parsed: URL;
  try {
    parsed = new URL(url.trim());
  } catch {
    return undefined;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return undefined;
  if (parsed.hostname === "") return undefined;
  return { href: parsed.href, domain: parsed.hostname.replace(/^www\./, "") };
}

/** Keeps both ends of a long text around an ellipsis. */
export function middleEllipsis(value: string, max: number): string {
  if (value.length <= max) return value;
  const keep = max - 1;
  const head = Math.ceil(keep / 2);
  return `${value.slice(0, head)}…${value.slice(value.length - (keep - head))}`;
}

/** A diff row's path: 56 characters (28 narrow); a rename "<old> → <new>" with 28 (18 narrow) each side. */
export function diffPathText(path: string, previousPath: string | undefined, narrow: boolean): string {
  if (previousPath) {
    const side = narrow ? 18 : 28;
    return `${middleEllipsis(previousPath, side)} → ${middleEllipsis(path, side)}`;
  }
  return middleEllipsis(path, narrow ? 28 : 56);
}

const RUN_FOLDER = /^\/workspace\/runs\/[^/]+\//;

export function outsideWorkspace(path: string): boolean {
  return (path.startsWith("~") || path.startsWith("/")) && !RUN_FOLDER.test(path);
}

export function searchTitle(query: string): string {
  return query ? `Search "${query}"` : "Web search";
}

export interface TitleFacts {
  readonly artifactTitle: string | undefined;
  readonly search: string | undefined;
  readonly mcp: boolean;
  readonly planHeading: string | undefined;
  readonly commandText: string;
  readonly name: string;
}

const heading = (markdown: string | undefined) => (markdown ? /^#{1,6}\s+(.+)$/m.exec(markdown)?.[1]?.trim() : undefined);

export function toolCardTitle(row: ToolRow, facts: TitleFacts): string {
  const candidates = [
    facts.artifactTitle,
    facts.search,
    compactionCaption(row),
    askUserQuestion(row) !== undefined || Array.isArray(row.input?.["questions"]) ? "Asked a question" : undefined,
    toolTitle(row),
    heading(facts.planHeading),
    facts.commandText ? commandName(facts.commandText) : undefined,
    stripStatusPrefix(row.title).trim(),
    row.toolKind,
    facts.name,
  ];
  return candidates.find((candidate): candidate is string => typeof candidate === "string" && candidate.trim() !== "") ?? "Tool";
}

/** The texts of an attachment image returned by a tool. */
export const ToolImageTexts = {
  loading: "Loading screenshot…",
  previewFailed: "Screenshot preview unavailable",
  retryPreview: "Retry preview",
  saving: "Screenshot is being saved.",
  unavailable: (name: string) => `${name} is unavailable.`,
  open: (name: string) => `Open full-resolution ${name}`,
  dialogTitle: (width?: number, height?: number) => (width && height ? `Full resolution · ${width} × ${height}` : "Full resolution"),
  loadingOriginal: "Loading original image…",
  originalUnavailable: "The original image is unavailable. It may have expired or been removed.",
  retryOriginal: "Retry image",
  originalBroken: "The image could not be loaded.",
  download: "Download original",
  downloadFailed: "The image could not be downloaded.",
} as const;
