// Cuts one unified diff of many files into per-file segments, keyed by path (and previous path).

const SEGMENT_START = "diff --git ";
const ESCAPES: Readonly<Record<string, number>> = { "\\": 0x5c, '"': 0x22, n: 0x0a, r: 0x0d, t: 0x09 };
const utf8 = new TextEncoder();
const lenientUtf8 = new TextDecoder("utf-8");

/** A git-quoted path ("\303\251" octal bytes and C escapes) decoded to its characters; others as given. */
export function unquoteGitPath(text: string): string {
  if (text.length < 2 || !text.startsWith('"') || !text.endsWith('"')) return text;
  const inner = text.slice(1, -1);
  const bytes: number[] = [];
  for (let index = 0; index < inner.length; ) {
    const char = inner[index] as string;
    if (char === "\\" && index + 1 < inner.length) {
      const octal = /^[0-7]{3}/.exec(inner.slice(index + 1, index + 4));
      if (octal) {
        bytes.push(Number.parseInt(octal[0], 8) & 0xff);
        index += 4;
        continue;
      }
      const escaped = ESCAPES[inner[index + 1] as string];
      if (escaped !== undefined) {
        bytes.push(escaped);
        index += 2;
        continue;
      }
    }
    const codePoint = inner.codePointAt(index) as number;
    const width = codePoint > 0xffff ? 2 : 1;
    bytes.push(...utf8.encode(inner.slice(index, index + width)));
    index += width;
  }
  return lenientUtf8.decode(new Uint8Array(bytes));
}

/** The tokens after "diff --git ": double-quoted strings with backslash escapes, or runs of non-space. */
function headerTokens(rest: string): string[] {
  const tokens: string[] = [];
  let index = 0;
  while (index < rest.length) {
    const char = rest[index] as string;
    if (/\s/.test(char)) {
      index += 1;
      continue;
    }
    let end = index + 1;
    if (char === '"') {
      while (end < rest.length && rest[end] !== '"') end += rest[end] === "\\" ? 2 : 1;
      end = Math.min(end + 1, rest.length);
    } else {
      while (end < rest.length && !/\s/.test(rest[end] as string)) end += 1;
    }
    tokens.push(rest.slice(index, end));
    index = end;
  }
  return tokens;
}

function cleanPath(raw: string): string {
  const path = unquoteGitPath(raw.trim());
  return path.startsWith("a/") || path.startsWith("b/") ? path.slice(2) : path;
}

function fileLinePath(rest: string): string {
  const tab = rest.indexOf("\t");
  const raw = tab === -1 ? rest : rest.slice(0, tab);
  return raw === "/dev/null" ? "" : cleanPath(raw);
}

interface SegmentPaths {
  readonly path: string;
  readonly previousPath: string;
}

function segmentPaths(segment: string): SegmentPaths {
  let gitOld = "";
  let gitNew = "";
  let seenGitLine = false;
  let minusPath = "";
  let plusPath = "";
  let renameFrom = "";
  let renameTo = "";
  let start = 0;
  while (start < segment.length) {
    const feed = segment.indexOf("\n", start);
    const end = feed === -1 ? segment.length : feed;
    let line = segment.slice(start, end);
    start = end + 1;
    if (line.endsWith("\r")) line = line.slice(0, -1);
    if (line.startsWith("@@")) break;
    if (line.startsWith(SEGMENT_START)) {
      if (seenGitLine) continue;
      seenGitLine = true;
      const [first = "", second = first] = headerTokens(line.slice(SEGMENT_START.length));
      gitOld = cleanPath(first);
      gitNew = cleanPath(second);
    } else if (line.startsWith("--- ")) {
      minusPath = fileLinePath(line.slice(4));
    } else if (line.startsWith("+++ ")) {
      plusPath = fileLinePath(line.slice(4));
    } else if (line.startsWith("rename from ")) {
      renameFrom = unquoteGitPath(line.slice("rename from ".length).trim());
    } else if (line.startsWith("rename to ")) {
      renameTo = unquoteGitPath(line.slice("rename to ".length).trim());
    }
  }
  const newPath = plusPath || gitNew;
  const oldPath = minusPath || gitOld;
  const path = renameTo || newPath || oldPath;
  const previous = renameFrom || oldPath;
  return { path, previousPath: previous !== "" && previous !== path ? previous : "" };
}

function segmentStarts(diff: string): number[] {
  const starts: number[] = [];
  if (diff.startsWith(SEGMENT_START)) starts.push(0);
  for (let at = diff.indexOf(`\n${SEGMENT_START}`); at !== -1; at = diff.indexOf(`\n${SEGMENT_START}`, at + 1)) starts.push(at + 1);
  return starts;
}

export function splitUnifiedDiff(diff: string): Map<string, string> {
  const segments = new Map<string, string>();
  const starts = segmentStarts(diff);
  starts.forEach((start, index) => {
    const segment = diff.slice(start, starts[index + 1] ?? diff.length);
    const { path, previousPath } = segmentPaths(segment);
    if (path === "") return;
    segments.set(path, segment);
    if (previousPath !== "" && !segments.has(previousPath)) segments.set(previousPath, segment);
  });
  return segments;
}

export const UnifiedDiffSplitter = Object.freeze({ split: splitUnifiedDiff });
