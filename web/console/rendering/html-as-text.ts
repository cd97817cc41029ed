// Raw HTML in agent markdown shows as the text it was written as. The parser's `html` nodes, inline
// or block, become text with the same source characters, so no shape of tag, attribute or nesting
// can lose a word, and nothing an agent writes is ever drawn as an element. A block of HTML becomes
// a paragraph of that text.
import type { Html, Paragraph, Parents, PhrasingContent, Root, RootContent, Text } from "mdast";

// Parents whose children are blocks: an HTML block there becomes a paragraph.
const BLOCK_PARENTS: ReadonlySet<string> = new Set(["root", "blockquote", "listItem", "footnoteDefinition"]);

const asText = (node: Html): Text => ({ type: "text", value: node.value, ...(node.position ? { position: node.position } : {}) });

function joinText(before: Text, after: Text): Text {
  const start = before.position?.start;
  const end = after.position?.end;
  return { type: "text", value: before.value + after.value, ...(start && end ? { position: { start, end } } : {}) };
}

/** Inline children with each HTML node as text, joined to the text beside it. */
function inlineChildren(children: readonly RootContent[]): RootContent[] {
  const out: RootContent[] = [];
  for (const child of children) {
    const node = child.type === "html" ? asText(child) : child;
    const last = out.at(-1);
    if (node.type === "text" && last?.type === "text") out[out.length - 1] = joinText(last, node);
    else out.push(node);
  }
  return out;
}

function rewrite(parent: Parents): void {
  if (!parent.children.some((child) => child.type === "html" || "children" in child)) return;
  if (BLOCK_PARENTS.has(parent.type)) {
    parent.children = parent.children.map((child) => {
      if (child.type !== "html") return child;
      const paragraph: Paragraph = { type: "paragraph", children: [asText(child) as PhrasingContent], ...(child.position ? { position: child.position } : {}) };
      return paragraph;
    }) as typeof parent.children;
  } else if (parent.children.some((child) => child.type === "html")) {
    parent.children = inlineChildren(parent.children) as typeof parent.children;
  }
  for (const child of parent.children) if ("children" in child) rewrite(child);
}

/** The remark step: an attacher without options. */
export function remarkHtmlAsText() {
  return (tree: Root) => rewrite(tree);
}
