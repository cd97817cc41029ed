// A prompt that opens with a tracked issue (`<issue identifier="…"><title>…</title>…`) reads as
// "Issue ENG-12 · Title", a blank line and the description.
const ISSUE_BLOCK =
  /^\s*<issue\b([^>]*?)\/?>\s*(?:<\/issue>\s*)?<title>([\s\S]*?)<\/title>\s*(?:<description>([\s\S]*?)<\/description>\s*)?(?:<\/issue>)?/;
const IDENTIFIER = /\bidentifier\s*=\s*(?:"([^"]*)"|'([^']*)')/;
const ENTITIES: Readonly<Record<string, string>> = {
  "&lt;": "<",
  "&gt;": ">",
  "&quot;": '"',
  "&apos;": "'",
  "&#39;": "'",
  "&amp;": "&",
};

function decodeEntities(text: string): string {
  return text.replace(/&(?:#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/gi, (entity) => ENTITIES[entity.toLowerCase()] ?? "");
}

/** The text with a leading issue block rewritten; any other text as it is. */
export function issueBlockText(text: string): string {
  const match = ISSUE_BLOCK.exec(text);
  if (!match) return text;
  const attributes = IDENTIFIER.exec(match[1] ?? "");
  const identifier = decodeEntities((attributes?.[1] ?? attributes?.[2] ?? "").trim());
  const title = decodeEntities(match[2] ?? "").trim();
  const description = decodeEntities(match[3] ?? "").trim();
  const heading = [identifier === "" ? "Issue" : `Issue ${identifier}`, ...(title === "" ? [] : [title])].join(" · ");
  const rest = text.slice(match[0].length).trim();
  return [heading, description, rest].filter((part) => part !== "").join("\n\n");
}
