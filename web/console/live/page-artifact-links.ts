// Page artifacts that agent output points at with "mirtolex-page:<artifact id>".
const ARTIFACT_MARKER = /(?<![\w:-])mirtolex-page:(artifact_[0-9a-f]{16})(?![\w-])/g;
const ARTIFACT_TITLE = /as ("(?:[^"\\\n]|\\.)*") \(mirtolex-page:/;

/** The artifact ids named in a text, in order of first appearance. */
export function artifactIds(text: string): string[] {
  if (text === "") return [];
  const ids = new Set<string>();
  for (const match of text.matchAll(ARTIFACT_MARKER)) ids.add(match[1] ?? "");
  return [...ids];
}

/** The title an output gives its artifact: `as "<title>" (mirtolex-page:…`. */
export function artifactTitle(text: string): string | undefined {
  const quoted = ARTIFACT_TITLE.exec(text)?.[1];
  if (quoted === undefined) return undefined;
  try {
    return JSON.parse(quoted) as string;
  } catch {
    return quoted.slice(1, -1);
  }
}

export const PageArtifactLinks = Object.freeze({ artifactIds, artifactTitle });
