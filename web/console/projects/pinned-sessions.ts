// The user's pinned runs. Each pin remembers the organisation it was set in, so one
// organisation's project list never prunes another's pins; a pin stored without one belongs to
// the organisation active when it is first read.
import { isRecord, StoredValue } from "./browser-store.ts";
import type { StoreOptions } from "./session-view-prefs.ts";

export const PINNED_SESSIONS_KEY = "mirtolex:pinned-sessions";

export interface Pin {
  readonly runId: string;
  readonly projectId: string;
  /** null until an organisation first reads it. */
  readonly organizationId: string | null;
}

export type PinMap = ReadonlyMap<string, Pin>;

function nonEmpty(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

export function readPins(raw: unknown): PinMap {
  const pins = new Map<string, Pin>();
  if (!isRecord(raw)) return pins;
  for (const [runId, value] of Object.entries(raw)) {
    if (nonEmpty(value)) pins.set(runId, { runId, projectId: value, organizationId: null });
    else if (isRecord(value) && nonEmpty(value.projectId)) {
      const organizationId = nonEmpty(value.organizationId) ? value.organizationId : null;
      pins.set(runId, { runId, projectId: value.projectId, organizationId });
    }
  }
  return pins;
}

export function writePins(pins: PinMap): string {
  const stored: Record<string, unknown> = {};
  for (const pin of pins.values()) {
    stored[pin.runId] =
      pin.organizationId === null ? pin.projectId : { projectId: pin.projectId, organizationId: pin.organizationId };
  }
  return JSON.stringify(stored);
}

export class PinnedSessions {
  readonly #store: StoredValue<PinMap>;

  constructor(options: StoreOptions = {}) {
    this.#store = new StoredValue({ key: PINNED_SESSIONS_KEY, read: readPins, write: writePins, ...options });
  }

  /** Every stored pin, of every organisation. */
  read(): PinMap {
    return this.#store.value;
  }

  subscribe = (listener: () => void): (() => void) => this.#store.subscribe(listener);

  /** The pins of one organisation, in stored order; those of no organisation yet count as its. */
  pinsOf(organizationId: string): Pin[] {
    return [...this.#store.value.values()].filter(
      (pin) => pin.organizationId === null || pin.organizationId === organizationId,
    );
  }

  /** Gives the pins of no organisation to this one, for good. */
  adopt(organizationId: string): void {
    const pins = this.#store.value;
    if (![...pins.values()].some((pin) => pin.organizationId === null)) return;
    const adopted = new Map<string, Pin>();
    for (const pin of pins.values()) adopted.set(pin.runId, pin.organizationId === null ? { ...pin, organizationId } : pin);
    this.#store.set(adopted);
  }

  set(run: { readonly runId: string; readonly projectId: string; readonly organizationId: string }, pinned: boolean): void {
    const pins = this.#store.value;
    if (!pinned) {
      if (!pins.has(run.runId)) return;
      const next = new Map(pins);
      next.delete(run.runId);
      this.#store.set(next);
      return;
    }
    const current = pins.get(run.runId);
    if (current && current.projectId === run.projectId && current.organizationId === run.organizationId) return;
    this.#store.set(new Map(pins).set(run.runId, { ...run }));
  }

  /** Removes every pin the predicate names. */
  prune(remove: (pin: Pin) => boolean): void {
    const pins = this.#store.value;
    const next = new Map([...pins].filter(([, pin]) => !remove(pin)));
    if (next.size !== pins.size) this.#store.set(next);
  }
}
