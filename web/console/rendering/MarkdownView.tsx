// Agent markdown: normalised text through the streaming renderer, with the console's code
// highlighting, fenced diagrams, charts and sketches, maths, filtered links and its typography.
import "katex/dist/katex.min.css";
import "streamdown/styles.css";
import "./streaming-fade.css";

import { memo, useMemo, useRef, type ComponentProps, type ReactElement, type ReactNode } from "react";
import { Block, defaultRehypePlugins, defaultRemarkPlugins, detectTextDirection, parseMarkdownIntoBlocks, Streamdown, useIsCodeFenceIncomplete, type BlockProps, type Components, type CustomRendererProps, type PluginConfig, type StreamdownProps } from "streamdown";

import { cn } from "../../ui/index.ts";
import { prepareAgentMarkdown, REMEND_OPTIONS } from "./agent-text.ts";
import { ChartBlock } from "./ChartBlock.tsx";
import { createGraphiteCodePlugin } from "./graphite-code-plugin.ts";
import { remarkHtmlAsText } from "./html-as-text.ts";
import { pageLinkOpener, type LinkOpener } from "./link-opener.ts";
import { isSandboxPath, sanitizeLink } from "./link-sanitizer.ts";
import { MarkdownCode } from "./MarkdownCode.tsx";
import { MarkdownStream, type MarkdownParts } from "./markdown-stream.ts";
import { createCachedMathPlugin, withoutOptions } from "./math-plugin.ts";
import { MermaidSandbox } from "./MermaidSandbox.tsx";
import { PIECE_CHARS, ParagraphPieces, pieceable } from "./paragraph-pieces.ts";
import { SketchBlock } from "./SketchBlock.tsx";
import { createTailBlocks } from "./tail-blocks.ts";

const WIDE_CELL_CHARS = 40;

const FENCED_RENDERERS: Readonly<Record<string, (props: CustomRendererProps) => ReactNode>> = {
  mermaid: MermaidSandbox,
  "vega-lite": ChartBlock,
  excalidraw: SketchBlock,
};

export const MARKDOWN_PLUGINS: PluginConfig = {
  code: createGraphiteCodePlugin(),
  math: createCachedMathPlugin({ errorColor: "var(--muted-foreground)" }),
};

type Pluggable = NonNullable<StreamdownProps["rehypePlugins"]>[number];
type SanitizeSchema = { protocols?: Record<string, string[] | undefined> } & Record<string, unknown>;

// Raw HTML is text by the time the tree reaches rehype (the remark step below), so the raw pass has
// nothing to read. The renderer's own link hardening is replaced by `LinkSanitizer` in the link and
// image elements, so they see the target as written (a rejected one shows as its tooltip).
export const REHYPE_PLUGINS: Pluggable[] = Object.entries(defaultRehypePlugins).flatMap(([name, plugin]): Pluggable[] => {
  if (name === "harden" || name === "raw") return [];
  if (name !== "sanitize" || !Array.isArray(plugin)) return [plugin];
  const [sanitize, schema] = plugin as [Pluggable, SanitizeSchema];
  return [withoutOptions([sanitize, { ...schema, protocols: { ...schema.protocols, href: undefined, src: undefined } }]) as Pluggable];
});
export const REMARK_PLUGINS = [remarkHtmlAsText, ...Object.values(defaultRemarkPlugins).map((plugin) => (Array.isArray(plugin) ? withoutOptions(plugin) : plugin))] as Pluggable[];

function FencedCode({ code, language }: { code: string; language: string }) {
  const isIncomplete = useIsCodeFenceIncomplete();
  const Renderer = FENCED_RENDERERS[language];
  if (Renderer && code.trim()) return <Renderer code={code} language={language} isIncomplete={isIncomplete} />;
  return <MarkdownCode code={code} language={language} isIncomplete={isIncomplete} />;
}

export interface MarkdownViewProps {
  readonly text: string;
  readonly streaming?: boolean;
  readonly reasoning?: boolean;
  readonly className?: string;
  readonly linkOpener?: LinkOpener;
}

function textLength(node: ReactNode): number {
  if (typeof node === "string" || typeof node === "number") return String(node).length;
  if (Array.isArray(node)) return node.reduce((sum: number, child) => sum + textLength(child as ReactNode), 0);
  if (node && typeof node === "object" && "props" in node) return textLength((node.props as { children?: ReactNode }).children);
  return 0;
}

function MarkdownLink({ href, children, opener }: { href?: string; children?: ReactNode; opener: LinkOpener }) {
  const target = sanitizeLink(href);
  if (!target || isSandboxPath(target)) {
    return (
      <span data-slot="markdown-link-text" title={href}>
        {children}
      </span>
    );
  }
  return (
    <a
      href={target}
      target="_blank"
      rel="noopener noreferrer"
      referrerPolicy="no-referrer"
      className="text-primary underline underline-offset-2"
      onClick={(event) => {
        if (!opener.handlesClicks) return;
        event.preventDefault();
        void opener.open(target);
      }}
    >
      {children}
      <span className="sr-only"> (opens in a new tab)</span>
    </a>
  );
}

export function markdownComponents(opener: LinkOpener): Components {
  const cell =
    (Tag: "td" | "th") =>
    ({ node: _node, children, className, ...props }: ComponentProps<"td"> & { node?: unknown }) => (
      <Tag {...props} className={cn("border border-border px-2 py-1 text-left align-top", textLength(children) > WIDE_CELL_CHARS && "min-w-64", className)}>
        {children}
      </Tag>
    );
  return {
    a: ({ href, children }) => <MarkdownLink href={href} opener={opener}>{children}</MarkdownLink>,
    img: ({ src, alt }) => (
      <MarkdownLink href={typeof src === "string" ? src : undefined} opener={opener}>
        {alt || "image"}
      </MarkdownLink>
    ),
    table: ({ node: _node, children, ...props }) => (
      <div role="region" aria-label="Table" tabIndex={0} className="my-3 max-w-full overflow-x-auto outline-none focus-visible:ring-[3px] focus-visible:ring-focus-ring">
        <table {...props} className="border-collapse text-sm">
          {children}
        </table>
      </div>
    ),
    td: cell("td"),
    th: cell("th"),
    code: ({ node, className, children, ...props }) => {
      const block = "data-block" in props;
      if (!block) {
        return <code className="rounded bg-muted px-1 py-0.5 font-mono text-[0.9em]">{children}</code>;
      }
      const language = /language-([^\s]+)/.exec(className ?? "")?.[1] ?? "";
      const code = typeof children === "string" ? children : String((node?.children?.[0] as { value?: string } | undefined)?.value ?? children ?? "");
      return <FencedCode code={code.replace(/\n$/, "")} language={language} />;
    },
    p: ({ node: _node, ...props }) => <p {...props} className="my-2 leading-relaxed" />,
    h1: ({ node: _node, ...props }) => <h1 {...props} className="mt-4 mb-2 text-xl font-semibold" />,
    h2: ({ node: _node, ...props }) => <h2 {...props} className="mt-4 mb-2 text-lg font-semibold" />,
    h3: ({ node: _node, ...props }) => <h3 {...props} className="mt-3 mb-1.5 text-base font-semibold" />,
    ul: ({ node: _node, ...props }) => <ul {...props} className="my-2 list-disc pl-6" />,
    ol: ({ node: _node, ...props }) => <ol {...props} className="my-2 list-decimal pl-6" />,
    li: ({ node: _node, ...props }) => <li {...props} className="my-0.5" />,
    blockquote: ({ node: _node, ...props }) => <blockquote {...props} className="my-2 border-l-2 border-border pl-3 text-muted-foreground" />,
    hr: ({ node: _node, ...props }) => <hr {...props} className="my-4 border-border" />,
  };
}

export type RendererProps = Omit<StreamdownProps, "children">;

// A block of the reply is one block already; splitting it again would give it back whole.
const ONE_BLOCK = (markdown: string) => [markdown];

export function rendererProps(components: Components, reasoning: boolean, animating: boolean): RendererProps {
  return {
    mode: "streaming",
    dir: "auto",
    lineNumbers: false,
    controls: false,
    linkSafety: { enabled: false },
    codeBlockMaxHeight: 0,
    tableMaxHeight: 0,
    plugins: MARKDOWN_PLUGINS,
    parseIncompleteMarkdown: reasoning,
    remend: REMEND_OPTIONS,
    isAnimating: animating,
    animated: animating,
    components,
    rehypePlugins: REHYPE_PLUGINS,
    remarkPlugins: REMARK_PLUGINS,
  };
}

// One block of the reply in a renderer of its own, so that an unchanged block is never drawn again.
const MarkdownBlock = memo(function MarkdownBlock({ markdown, renderer }: { markdown: string; renderer: RendererProps }) {
  return <Streamdown {...renderer}>{markdown}</Streamdown>;
});

// A streamed paragraph's pieces are the blocks of one renderer, each drawn as the inline text of
// one paragraph and set apart from the one before by the space they were cut at. Its direction is
// read from its start, not from the whole of it again at every update.
const PieceText = ({ children }: { children?: ReactNode }) => <>{children}</>;
function SpacedPiece(props: BlockProps) {
  return (
    <>
      {props.index > 0 ? " " : null}
      <Block {...props} />
    </>
  );
}

const PiecedParagraph = memo(function PiecedParagraph({ markdown, pieces, renderer }: { markdown: string; pieces: ParagraphPieces; renderer: RendererProps }) {
  return (
    <Streamdown {...renderer} dir={detectTextDirection(markdown.slice(0, PIECE_CHARS))} className="leading-relaxed" data-slot="markdown-paragraph" parseMarkdownIntoBlocksFn={pieces.blocks}>
      {markdown}
    </Streamdown>
  );
});

// Blocks sit in groups by their place in the reply, so an update reconciles the groups and the
// one or two still changing rather than every block of a long reply; a block never changes group,
// so it keeps its DOM when it settles.
const GROUP_SIZE = 32;
const BlockGroup = memo(function BlockGroup({ blocks }: { blocks: readonly ReactElement[] }) {
  return <>{blocks}</>;
});
const groupOf = (blocks: readonly ReactElement[], index: number) => <BlockGroup key={index} blocks={blocks} />;

const blockRenderer = (components: Components, reasoning: boolean, animating: boolean): RendererProps => ({
  ...rendererProps(components, reasoning, animating),
  parseMarkdownIntoBlocksFn: ONE_BLOCK,
});

interface Renderers {
  readonly animating: boolean;
  /** The whole text at once, split by the renderer. */
  readonly whole: RendererProps;
  readonly block: RendererProps;
  /** A paragraph drawn in pieces. */
  readonly pieced: RendererProps;
  /** Blocks whose words were shown before they were drawn by these, so must not fade in again. */
  readonly still: RendererProps;
}

interface DrawnBlock {
  readonly markdown: string;
  readonly renderer: RendererProps;
  readonly element: ReactElement;
  /** Set while the block is a paragraph drawn in pieces. */
  readonly pieces?: ParagraphPieces;
  readonly still?: boolean;
}

/**
 * The reply's blocks as elements keyed by where they start, each element reused while its block
 * and renderer stay the same: an update then touches only the blocks that changed, and a block
 * that settles keeps the element it had in the tail.
 */
class BlockElements {
  private source: readonly string[] | null = null;
  private settled: ReactElement[] = [];
  private settledLength = 0;
  private consumed = 0;
  private tail = new Map<number, DrawnBlock>();
  /** Groups made only of settled blocks, which never change again. */
  private frozen: ReactElement[] = [];
  private readonly tailBlocks = createTailBlocks();

  elements(parts: MarkdownParts, renderers: Renderers): ReactElement[] {
    if (parts.settled !== this.source) {
      this.source = parts.settled;
      this.settled = [];
      this.frozen = [];
      this.settledLength = this.consumed = 0;
      this.tail.clear();
    }
    for (; this.consumed < parts.settled.length; this.consumed += 1) {
      const segment = parts.settled[this.consumed]!;
      this.settled.push(...this.draw(segment, this.settledLength, renderers).map((block) => block.element));
      this.settledLength += segment.length;
    }
    const tail = new Map<number, DrawnBlock>();
    const drawn = parts.tail === "" ? [] : this.draw(parts.tail, this.settledLength, renderers, tail);
    this.tail = tail;
    for (let start = this.frozen.length * GROUP_SIZE; start + GROUP_SIZE <= this.settled.length; start += GROUP_SIZE) {
      this.frozen.push(groupOf(this.settled.slice(start, start + GROUP_SIZE), this.frozen.length));
    }
    const open = this.settled.slice(this.frozen.length * GROUP_SIZE).concat(drawn.map((block) => block.element));
    const groups = this.frozen.slice();
    for (let start = 0; start < open.length; start += GROUP_SIZE) groups.push(groupOf(open.slice(start, start + GROUP_SIZE), groups.length));
    return groups;
  }

  private draw(markdown: string, offset: number, renderers: Renderers, into?: Map<number, DrawnBlock>): DrawnBlock[] {
    let at = offset;
    const blocks = into ? this.tailBlocks(markdown) : parseMarkdownIntoBlocks(markdown);
    return blocks.map((block, index) => {
      const key = at;
      at += block.length;
      const drawn = this.drawBlock(block, key, renderers, into !== undefined && index === blocks.length - 1);
      into?.set(key, drawn);
      return drawn;
    });
  }

  /** `open` is the reply's last block, the one text is still added to. */
  private drawBlock(block: string, key: number, renderers: Renderers, open: boolean): DrawnBlock {
    const known = this.tail.get(key);
    // Only a paragraph met while it streams is cut: one drawn whole keeps its renderer.
    if ((known?.pieces || (open && renderers.animating && !known)) && pieceable(block)) {
      // Once the stream has ended, the paragraph keeps the renderer it streamed with: drawing its
      // pieces again without the fade-in would parse the whole paragraph in one go and replace every
      // word's element, also when the stream's last words come with its end.
      const renderer = known && !renderers.animating ? known.renderer : renderers.pieced;
      if (known?.markdown === block && known.renderer === renderer) return known;
      const pieces = known?.pieces ?? new ParagraphPieces();
      return { markdown: block, renderer, pieces, element: <PiecedParagraph key={key} markdown={block} pieces={pieces} renderer={renderer} /> };
    }
    // A paragraph drawn in pieces that stops being one is drawn whole without fading in again.
    const still = known?.pieces !== undefined || known?.still === true;
    const renderer = still ? renderers.still : renderers.block;
    if (known && known.markdown === block && known.renderer === renderer) return known;
    return { markdown: block, renderer, still, element: <MarkdownBlock key={key} markdown={block} renderer={renderer} /> };
  }
}

export function MarkdownView({ text, streaming = false, reasoning = false, className, linkOpener }: MarkdownViewProps) {
  const opener = useMemo(() => linkOpener ?? pageLinkOpener(), [linkOpener]);
  const elementComponents = useMemo(() => markdownComponents(opener), [opener]);
  const pieceComponents = useMemo(() => ({ ...elementComponents, p: PieceText }), [elementComponents]);
  const animating = streaming && !reasoning;
  const renderers = useMemo(
    (): Renderers => ({
      animating,
      whole: rendererProps(elementComponents, reasoning, animating),
      block: blockRenderer(elementComponents, reasoning, animating),
      pieced: { ...rendererProps(pieceComponents, reasoning, animating), BlockComponent: SpacedPiece },
      still: blockRenderer(elementComponents, reasoning, false),
    }),
    [elementComponents, pieceComponents, reasoning, animating],
  );
  // Reply text settles block by block; reasoning leans on the renderer's own repair of the whole.
  const stream = useRef<{ parts: MarkdownStream; blocks: BlockElements } | null>(null);
  const blocks = useMemo(() => {
    if (reasoning) return null;
    stream.current ??= { parts: new MarkdownStream(), blocks: new BlockElements() };
    const parts = stream.current.parts.update(text, { streaming });
    return parts && stream.current.blocks.elements(parts, renderers);
  }, [text, streaming, reasoning, renderers]);
  const whole = useMemo(() => (blocks ? "" : prepareAgentMarkdown(text, { streaming, reasoning })), [blocks, text, streaming, reasoning]);
  return (
    <div data-slot="markdown-view" className={cn("text-sm break-words", reasoning && "text-muted-foreground", className)}>
      {blocks ? (
        <div className="space-y-4">{blocks}</div>
      ) : (
        <Streamdown {...renderers.whole}>{whole}</Streamdown>
      )}
    </div>
  );
}
