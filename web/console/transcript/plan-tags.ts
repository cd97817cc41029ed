// The <proposed_plan> block an agent writes in emulated plan mode, read and rewritten for display.

const OPEN_TAG = /<proposed_plan>/i;
const CLOSE_TAG = /<\/proposed_plan>/i;
const DEFAULT_DRAFTING_TEXT = "_Drafting the plan…_";

interface PlanBlockMatch {
  /** Where the opening tag begins. */
  readonly start: number;
  /** Just past the closing tag, or the text's end for an open plan. */
  readonly end: number;
  readonly content: string;
  readonly closed: boolean;
}

function findPlan(text: string): PlanBlockMatch | undefined {
  const open = OPEN_TAG.exec(text);
  if (!open) return undefined;
  const bodyStart = open.index + open[0].length;
  const rest = text.slice(bodyStart);
  const close = CLOSE_TAG.exec(rest);
  if (!close) return { start: open.index, end: text.length, content: rest.trim(), closed: false };
  return {
    start: open.index,
    end: bodyStart + close.index + close[0].length,
    content: rest.slice(0, close.index).trim(),
    closed: true,
  };
}

/** The proposed plan of a reply, only in emulated plan mode; a missing closing tag is supplied. */
export function planOfText(text: string, options: { readonly planEmulated: boolean }): string | undefined {
  if (!options.planEmulated) return undefined;
  const plan = findPlan(text);
  return plan && plan.content !== "" ? plan.content : undefined;
}

export function hasPlanTag(text: string): boolean {
  return OPEN_TAG.test(text);
}

export function hasOpenPlan(text: string): boolean {
  return findPlan(text)?.closed === false;
}

/** The text without its plan block. */
export function stripPlan(text: string): string {
  const plan = findPlan(text);
  if (!plan) return text;
  return (text.slice(0, plan.start) + text.slice(plan.end)).trim();
}

/** The plan's content in place of its block, set apart by blank lines. */
export function unwrapPlan(text: string): string {
  const plan = findPlan(text);
  if (!plan) return text;
  const parts = [text.slice(0, plan.start).trimEnd(), plan.content, text.slice(plan.end).trimStart()];
  return parts.filter((part) => part !== "").join("\n\n");
}

/** While the plan is still being written, a placeholder stands for it and whatever follows. */
export function draftingPlan(text: string, placeholder: string = DEFAULT_DRAFTING_TEXT): string {
  const plan = findPlan(text);
  if (!plan || plan.closed) return text;
  return text.slice(0, plan.start) + placeholder;
}

export function closePlan(text: string): string {
  return hasOpenPlan(text) ? `${text}\n</proposed_plan>` : text;
}
