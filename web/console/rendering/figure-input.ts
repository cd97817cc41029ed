// The limits on what an agent may hand the chart and sketch renderers. A rejected input shows its
// code only, with the reason for tests and logs.

export type Checked<T> = { readonly ok: true; readonly value: T } | { readonly ok: false; readonly reason: string };

const MAX_CHART_CHARS = 200_000;
const MAX_SEQUENCE_STEPS = 10_000;
const MAX_SCENE_CHARS = 500_000;
const MAX_SCENE_ELEMENTS = 2_000;
const UNDRAWABLE_TYPES = new Set(["embeddable", "iframe", "image", "magicframe"]);
const SCENE_BACKGROUND = /^(#[0-9a-f]{3,8}|transparent)$/i;

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

function parseJson(text: string): Checked<unknown> {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false, reason: "not JSON" };
  }
}

function sequenceSteps(sequence: unknown): number {
  if (!isObject(sequence)) return Infinity;
  const { start, stop, step } = sequence;
  if (typeof start !== "number" || typeof stop !== "number" || typeof step !== "number" || step === 0) return Infinity;
  const steps = (stop - start) / step;
  return Number.isFinite(steps) ? steps : Infinity;
}

function hasLongSequence(node: unknown): boolean {
  if (Array.isArray(node)) return node.some(hasLongSequence);
  if (!isObject(node)) return false;
  for (const [key, value] of Object.entries(node)) {
    if (key === "sequence" && sequenceSteps(value) > MAX_SEQUENCE_STEPS) return true;
    if (hasLongSequence(value)) return true;
  }
  return false;
}

export function checkChartSpec(source: string): Checked<Json> {
  if (source.length > MAX_CHART_CHARS) return { ok: false, reason: "spec too large" };
  const parsed = parseJson(source);
  if (!parsed.ok) return parsed;
  if (!isObject(parsed.value)) return { ok: false, reason: "not a spec object" };
  if (hasLongSequence(parsed.value)) return { ok: false, reason: "sequence too long" };
  return { ok: true, value: parsed.value };
}

export interface SketchScene {
  readonly elements: readonly Json[];
  /** The scene's own background colour, when it is a plain colour. */
  readonly background?: string;
}

function withoutLink(element: Json): Json {
  const { link: _link, ...rest } = element;
  if (isObject(rest.label)) {
    const { link: _labelLink, ...label } = rest.label;
    return { ...rest, label };
  }
  return rest;
}

export function checkSketchScene(source: string): Checked<SketchScene> {
  if (source.length > MAX_SCENE_CHARS) return { ok: false, reason: "scene too large" };
  const parsed = parseJson(source);
  if (!parsed.ok) return parsed;
  const scene = parsed.value;
  const elements = Array.isArray(scene) ? scene : isObject(scene) && Array.isArray(scene.elements) ? scene.elements : null;
  if (!elements) return { ok: false, reason: "no elements" };
  if (elements.length > MAX_SCENE_ELEMENTS) return { ok: false, reason: "too many elements" };
  const drawable = elements
    .filter((element): element is Json => isObject(element) && typeof element.type === "string" && !UNDRAWABLE_TYPES.has(element.type))
    .map(withoutLink);
  if (drawable.length === 0) return { ok: false, reason: "no drawable elements" };
  const appState = isObject(scene) && isObject(scene.appState) ? scene.appState : {};
  const background = appState.viewBackgroundColor;
  return {
    ok: true,
    value: typeof background === "string" && SCENE_BACKGROUND.test(background) ? { elements: drawable, background } : { elements: drawable },
  };
}
