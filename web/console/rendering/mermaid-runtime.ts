// Mermaid for diagrams: loaded once per page into a hidden frame of its own (its measuring and
// styles stay out of the page), else from the page's own bundle; renders run one at a time.
import type { PageTheme } from "./code-theme.ts";

export interface MermaidApi {
  initialize(config: Record<string, unknown>): void;
  render(id: string, source: string): Promise<{ svg: string }>;
}

export const ISOLATED_LOAD_FAILED = "isolated mermaid did not load";
const LOADER_PATH = "/vendor/mermaid/loader.mjs";

type FrameWindow = Window & { mermaid?: MermaidApi };

/** Loads Mermaid inside a hidden frame; rejects with ISOLATED_LOAD_FAILED and removes the frame. */
export function loadIsolatedMermaid(doc: Document = document, loaderPath = LOADER_PATH): Promise<MermaidApi> {
  return new Promise((resolve, reject) => {
    const frame = doc.createElement("iframe");
    frame.setAttribute("aria-hidden", "true");
    frame.tabIndex = -1;
    frame.title = "";
    Object.assign(frame.style, {
      position: "fixed",
      left: "-10000px",
      top: "0",
      width: "1600px",
      height: "1200px",
      visibility: "hidden",
      pointerEvents: "none",
      border: "0",
    });
    doc.body.append(frame);
    const fail = () => {
      frame.remove();
      reject(new Error(ISOLATED_LOAD_FAILED));
    };
    const frameWindow = frame.contentWindow as FrameWindow | null;
    const frameDocument = frame.contentDocument;
    if (!frameWindow || !frameDocument) return fail();
    const script = frameDocument.createElement("script");
    script.type = "module";
    script.src = new URL(loaderPath, doc.baseURI).href;
    script.addEventListener("load", () => (frameWindow.mermaid ? resolve(frameWindow.mermaid) : fail()));
    script.addEventListener("error", fail);
    (frameDocument.head ?? frameDocument.documentElement).append(script);
  });
}

export interface MermaidLoaders {
  readonly isolated: () => Promise<MermaidApi>;
  readonly bundled: () => Promise<MermaidApi>;
}

const pageLoaders: MermaidLoaders = {
  isolated: () => loadIsolatedMermaid(),
  bundled: () => import("mermaid").then((module) => module.default as unknown as MermaidApi),
};

/** One load per page, the isolated frame first; a failure is tried again on next use. */
export function createMermaidSource(loaders: MermaidLoaders = pageLoaders): () => Promise<MermaidApi> {
  let loading: Promise<MermaidApi> | null = null;
  return () => {
    loading ??= loaders
      .isolated()
      .catch(() => loaders.bundled())
      .catch((error: unknown) => {
        loading = null;
        throw error;
      });
    return loading;
  };
}

const FORMATTING_TAGS = /<\/?(?:i|em|b|strong|code|kbd|small|span|u|s|sub|sup|mark)\b[^>]*>/gi;
// Diagram links are unwrapped from the SVG anyway; their statements also make Mermaid write inline
// event handlers (sequence-diagram menus), which the policy refuses.
const LINK_STATEMENTS = /^[ \t]*(?:click|links?)[ \t]+.*$/gm;

/** The source as rendered, or null when it stays as code (empty, or one word on one line). */
export function diagramSource(source: string): string | null {
  const text = source.trim();
  if (!text || /^\S+$/.test(text)) return null;
  return source.replace(FORMATTING_TAGS, "").replace(LINK_STATEMENTS, "");
}

export function diagramElementId(uniqueId: string): string {
  return `mermaid-${uniqueId.replace(/[^A-Za-z0-9_-]/g, "")}`;
}

export function mermaidConfig(theme: PageTheme): Record<string, unknown> {
  return {
    startOnLoad: false,
    securityLevel: "strict",
    theme: theme === "dark" ? "dark" : "neutral",
    htmlLabels: false,
    flowchart: { htmlLabels: false },
  };
}

/** Runs renders one after another, each after a timer tick; a failure does not stop the queue. */
export function createRenderQueue(tick: () => Promise<void> = () => new Promise((done) => setTimeout(done, 0))) {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(work: () => Promise<T>): Promise<T> => {
    const run = tail.then(tick).then(work);
    tail = run.catch(() => {});
    return run;
  };
}

let mermaidSource = createMermaidSource();

/** Replaces how the page loads Mermaid; for test pages. */
export function setMermaidLoaders(loaders: MermaidLoaders): void {
  mermaidSource = createMermaidSource(loaders);
}

export const pageMermaidLoaders = pageLoaders;
const renderQueue = createRenderQueue();
/** Renders through the page's queue with a fresh configuration each time; answers the raw SVG. */
export function renderDiagram(id: string, source: string, theme: PageTheme): Promise<string> {
  return renderQueue(async () => {
    const mermaid = await mermaidSource();
    mermaid.initialize(mermaidConfig(theme));
    const { svg } = await mermaid.render(id, source);
    return svg;
  });
}
