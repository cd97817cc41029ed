// KaTeX maths for agent markdown. A streamed block is drawn again on every delta, each time with the
// same formulas: their KaTeX trees are kept by formula, so each is typeset once, not per update.
import { createMathPlugin } from "@streamdown/math";
import type { MathPlugin } from "streamdown";

type Attacher = (this: unknown, ...options: unknown[]) => Transform | undefined;
type Transform = (tree: HastParent, file: unknown) => void;

interface HastNode {
  type: string;
  tagName?: string;
  value?: string;
  properties?: Record<string, unknown>;
  children?: HastNode[];
}
type HastParent = HastNode & { children: HastNode[] };

const KEPT_FORMULAS = 256;
// Only these take part in what KaTeX is given, so they make the key.
const KEY_FIELDS = ["type", "tagName", "properties", "className", "children", "value"];

/** A plugin given as one attacher without options: the renderer keys its parsers by serialised
 *  options on every draw, which a bare function spares. */
export function withoutOptions(plugin: readonly [unknown, unknown] | unknown[]): Attacher {
  const [attacher, options] = plugin as [Attacher, unknown];
  return function attach(this: unknown) {
    return attacher.call(this, options);
  };
}

function mathClasses(node: HastNode): { languageMath: boolean; any: boolean } {
  const classes = Array.isArray(node.properties?.className) ? (node.properties.className as unknown[]) : [];
  const languageMath = classes.includes("language-math");
  return { languageMath, any: languageMath || classes.includes("math-display") || classes.includes("math-inline") };
}

function cloneNode(node: HastNode): HastNode {
  const copy: HastNode = { ...node };
  if (node.properties) {
    copy.properties = { ...node.properties };
    for (const [name, value] of Object.entries(node.properties)) if (Array.isArray(value)) copy.properties[name] = [...value];
  }
  if (node.children) copy.children = node.children.map(cloneNode);
  return copy;
}

/**
 * Replaces each formula with its KaTeX tree: the same elements, found the same way, as the
 * library's own plugin (a fenced `math` block takes its `pre` along); a formula not seen yet goes
 * through that plugin alone and its result is kept.
 */
export function cachedKatex(typeset: Transform, limit = KEPT_FORMULAS): Transform {
  const kept = new Map<string, HastNode[]>();

  const render = (scope: HastNode, file: unknown): HastNode[] => {
    const key = JSON.stringify(scope, KEY_FIELDS);
    let result = kept.get(key);
    if (result) {
      kept.delete(key);
    } else {
      const holder: HastParent = { type: "element", tagName: "div", properties: {}, children: [scope] };
      typeset({ type: "root", children: [holder] }, file);
      result = holder.children;
      if (kept.size >= limit) kept.delete(kept.keys().next().value!);
    }
    kept.set(key, result);
    // Later plugins rewrite the tree they are given (the animation splits its text).
    return result.map(cloneNode);
  };

  const walk = (parent: HastParent, file: unknown) => {
    for (let index = 0; index < parent.children.length; index += 1) {
      const child = parent.children[index]!;
      if (child.type !== "element") continue;
      const fencedMath = child.tagName === "pre" && child.children?.some((inner) => inner.type === "element" && inner.tagName === "code" && mathClasses(inner).languageMath);
      if (fencedMath || mathClasses(child).any) {
        const result = render(child, file);
        parent.children.splice(index, 1, ...result);
        index += result.length - 1;
      } else if (child.children) {
        walk(child as HastParent, file);
      }
    }
  };
  return (tree, file) => walk(tree, file);
}

/** Maths with `$$` delimiters only, errors in `errorColor`, formulas typeset once each. */
export function createCachedMathPlugin(options: { errorColor: string }): MathPlugin {
  const katex = createMathPlugin({ singleDollarTextMath: false, errorColor: options.errorColor });
  const [rehypeKatex, katexOptions] = katex.rehypePlugin as [(options: unknown) => Transform, unknown];
  const transform = cachedKatex(rehypeKatex(katexOptions));
  return { ...katex, remarkPlugin: withoutOptions(katex.remarkPlugin as unknown[]) as MathPlugin["remarkPlugin"], rehypePlugin: () => transform };
}
