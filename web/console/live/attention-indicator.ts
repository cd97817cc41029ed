// The window title's and the favicon's mark of the session that needs attention; one view wins.

export type AttentionTone = "attention" | "blocked" | "done";

export interface AttentionClaim {
  readonly label?: string;
  readonly tone?: AttentionTone;
}

const TONE_TOKENS: Record<AttentionTone, string> = {
  attention: "--warning",
  blocked: "--destructive",
  done: "--success",
};

const TITLE_JOIN = " · ";
const ICON_SIZE = 32;

/** Every console claim is a page claim: "done" ranks 1, the other tones 3. */
function rank(claim: AttentionClaim): number {
  return (claim.tone === "done" ? 0 : 2) + 1;
}

function toneColour(tone: AttentionTone): string {
  return getComputedStyle(document.documentElement).getPropertyValue(TONE_TOKENS[tone]).trim();
}

function isIconLink(node: Node): node is HTMLLinkElement {
  return node instanceof HTMLLinkElement && node.rel.toLowerCase().includes("icon");
}

/** Puts the label in front of the title, again after every outside change, until released. */
function markTitle(label: string): () => void {
  let found = document.title;
  let shown = `${label}${TITLE_JOIN}${found}`;
  document.title = shown;
  const observer = new MutationObserver(() => {
    if (document.title === shown) return;
    found = document.title;
    shown = `${label}${TITLE_JOIN}${found}`;
    document.title = shown;
  });
  observer.observe(document.head, { childList: true, subtree: true, characterData: true });
  return () => {
    observer.disconnect();
    if (document.title === shown) document.title = found;
  };
}

async function drawMarked(base: string, colour: string): Promise<string | null> {
  const image = new Image();
  image.src = base;
  try {
    await image.decode();
  } catch {
    return null;
  }
  const canvas = document.createElement("canvas");
  canvas.width = ICON_SIZE;
  canvas.height = ICON_SIZE;
  const context = canvas.getContext("2d");
  if (!context) return null;
  context.drawImage(image, 0, 0, ICON_SIZE, ICON_SIZE);
  context.globalCompositeOperation = "destination-out";
  context.beginPath();
  context.arc(24, 24, 10, 0, Math.PI * 2);
  context.fill();
  context.globalCompositeOperation = "source-over";
  context.fillStyle = colour;
  context.beginPath();
  context.arc(24, 24, 7, 0, Math.PI * 2);
  context.fill();
  return canvas.toDataURL("image/png");
}

/** Draws the tone's dot on every icon link, including links that appear later. */
function markFavicon(tone: AttentionTone): () => void {
  const colour = toneColour(tone);
  if (colour === "") return () => {};
  const marks = new Map<HTMLLinkElement, { base: string; drawn: string | null }>();
  let released = false;
  const mark = (link: HTMLLinkElement) => {
    const href = link.getAttribute("href") ?? "";
    const known = marks.get(link);
    if (known && known.drawn === href) return;
    const entry = { base: href, drawn: null as string | null };
    marks.set(link, entry);
    void drawMarked(href, colour).then((drawn) => {
      if (released || drawn === null || marks.get(link) !== entry) return;
      entry.drawn = drawn;
      link.setAttribute("href", drawn);
    });
  };
  const markAll = () => document.head.querySelectorAll("link").forEach((link) => isIconLink(link) && mark(link));
  markAll();
  const observer = new MutationObserver(markAll);
  observer.observe(document.head, { childList: true, subtree: true, attributes: true, attributeFilter: ["href", "rel"] });
  return () => {
    released = true;
    observer.disconnect();
    for (const [link, { base, drawn }] of marks) if (drawn !== null && link.getAttribute("href") === drawn) link.setAttribute("href", base);
  };
}

interface Entry {
  readonly claim: AttentionClaim;
  readonly order: number;
}

/** The page's claims; the highest rank wins, the latest among equals. */
export class AttentionRegistry {
  readonly #claims = new Map<string, Entry>();
  #order = 0;
  #winner: { id: string; claim: AttentionClaim } | null = null;
  #release: Array<() => void> = [];

  set(id: string, claim: AttentionClaim | null | undefined): void {
    const held = this.#claims.get(id);
    if (!claim) this.#claims.delete(id);
    else if (!held || rank(held.claim) !== rank(claim)) this.#claims.set(id, { claim, order: ++this.#order });
    else this.#claims.set(id, { claim, order: held.order });
    this.#settle();
  }

  winner(): string | null {
    return this.#winner?.id ?? null;
  }

  #settle(): void {
    let best: [string, Entry] | null = null;
    for (const item of this.#claims) {
      if (!best || rank(item[1].claim) > rank(best[1].claim) || (rank(item[1].claim) === rank(best[1].claim) && item[1].order > best[1].order)) best = item;
    }
    const next = best ? { id: best[0], claim: best[1].claim } : null;
    const current = this.#winner;
    if (current?.id === next?.id && current?.claim.label === next?.claim.label && current?.claim.tone === next?.claim.tone) return;
    for (const release of this.#release.splice(0)) release();
    this.#winner = next;
    if (!next) return;
    if (next.claim.label) this.#release.push(markTitle(next.claim.label));
    if (next.claim.tone) this.#release.push(markFavicon(next.claim.tone));
  }
}

export const attentionRegistry = new AttentionRegistry();
