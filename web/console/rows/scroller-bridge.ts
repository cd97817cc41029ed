// The list's state as its neighbours (the rail, the search bar, the composer) see it, and the
// commands they may give it. The scroller attaches its driver; without one every command is inert.

export interface ScrollerView {
  readonly following: boolean;
  readonly settled: boolean;
  readonly atEnd: boolean;
  readonly unseen: number;
  readonly selectedCheckpoint: string | null;
  /** The list's scroll offset and height, in the virtualiser's coordinates. */
  readonly scrollOffset: number;
  readonly viewportHeight: number;
  /** Bumped whenever the mounted rows change. */
  readonly renderedVersion: number;
}

export interface ScrollDriver {
  jumpToLatest(): void;
  /** Turns following off and brings the record's row to the given place. */
  scrollToMessage(id: string, align: "start" | "center"): boolean;
  scrollBy(delta: number): void;
  rowStart(id: string): number | undefined;
  listElement(): HTMLElement | null;
}

const INITIAL: ScrollerView = Object.freeze({
  following: true,
  settled: false,
  atEnd: true,
  unseen: 0,
  selectedCheckpoint: null,
  scrollOffset: 0,
  viewportHeight: 720,
  renderedVersion: 0,
});

export class ScrollerBridge {
  #view: ScrollerView = INITIAL;
  #listeners = new Set<() => void>();
  #driver: ScrollDriver | null = null;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  readonly view = (): ScrollerView => this.#view;

  update(next: Partial<ScrollerView>): void {
    let changed = false;
    for (const key of Object.keys(next) as (keyof ScrollerView)[]) {
      if (this.#view[key] !== next[key]) changed = true;
    }
    if (!changed) return;
    this.#view = { ...this.#view, ...next };
    for (const listener of [...this.#listeners]) listener();
  }

  attach(driver: ScrollDriver | null): void {
    this.#driver = driver;
  }

  /** The button, or the composer sending a message. */
  jumpToLatest(): void {
    this.#driver?.jumpToLatest();
  }

  scrollToMessage(id: string, align: "start" | "center"): boolean {
    return this.#driver?.scrollToMessage(id, align) ?? false;
  }

  scrollBy(delta: number): void {
    this.#driver?.scrollBy(delta);
  }

  selectCheckpoint(id: string): void {
    this.update({ selectedCheckpoint: id, following: false });
    this.#driver?.scrollToMessage(id, "start");
  }

  rowStart(id: string): number | undefined {
    return this.#driver?.rowStart(id);
  }

  listElement(): HTMLElement | null {
    return this.#driver?.listElement() ?? null;
  }
}
