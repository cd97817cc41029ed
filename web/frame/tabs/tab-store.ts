// The page's one tab state: every change goes through the tab model, is written to browser
// storage and then told to every listener.

import { readStoredJson, tolerantStorage, type KeyValueStorage } from "../browser-storage.ts";
import * as TabModel from "./tab-model.ts";
import type { OpenOptions, TabState } from "./tab-model.ts";
import type { ComposerExtras } from "./tab-place.ts";

export const TABS_STORAGE_KEY = "mirtolex.console.tabs.v1";
export const DEFAULT_ENTRY = "/projects";

export interface TabStoreOptions {
  /** The page's local storage unless given; every failure of it is tolerated. */
  readonly storage?: KeyValueStorage;
  readonly now?: () => number;
}

export class TabStore {
  readonly #storage: KeyValueStorage;
  readonly #now: () => number;
  readonly #listeners = new Set<() => void>();
  #state: TabState;
  #counter = 0;

  constructor({ storage, now = Date.now }: TabStoreOptions = {}) {
    this.#storage = storage ? tolerantStorage(() => storage) : tolerantStorage();
    this.#now = now;
    this.#state = TabModel.load(readStoredJson(this.#storage, TABS_STORAGE_KEY));
  }

  readonly get = (): TabState => this.#state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  readonly #newId = (): string => {
    this.#counter += 1;
    return `tab-${this.#now().toString(36)}-${this.#counter.toString(36)}`;
  };

  #apply(next: TabState): void {
    if (next === this.#state) return;
    this.#state = next;
    this.#storage.setItem(TABS_STORAGE_KEY, JSON.stringify(TabModel.toStored(next)));
    for (const listener of [...this.#listeners]) listener();
  }

  visit(url: string): void {
    this.#apply(TabModel.visit(this.#state, url, this.#newId));
  }

  open(url: string, options: OpenOptions = {}): void {
    this.#apply(TabModel.open(this.#state, url, options, this.#newId));
  }

  newComposer(projectId: string, extras: ComposerExtras = {}): void {
    this.#apply(TabModel.newComposer(this.#state, projectId, extras, this.#newId));
  }

  activate(id: string): void {
    this.#apply(TabModel.activate(this.#state, id));
  }

  close(id: string, fallbackProject?: string): void {
    this.#apply(TabModel.close(this.#state, id, fallbackProject, this.#newId));
  }

  drop(id: string, fallbackProject?: string): void {
    this.#apply(TabModel.drop(this.#state, id, fallbackProject, this.#newId));
  }

  reopen(): void {
    this.#apply(TabModel.reopen(this.#state));
  }

  back(): void {
    this.#apply(TabModel.back(this.#state));
  }

  forward(): void {
    this.#apply(TabModel.forward(this.#state));
  }

  cycle(delta: 1 | -1): void {
    this.#apply(TabModel.cycle(this.#state, delta));
  }

  select(n: number): void {
    this.#apply(TabModel.select(this.#state, n));
  }

  /** Where the router starts: the active tab's current URL. */
  initialEntry(): string {
    const active = TabModel.activeTab(this.#state);
    return active ? TabModel.currentUrl(active) : DEFAULT_ENTRY;
  }

  canGoBack(): boolean {
    return TabModel.canGoBack(this.#state);
  }

  canGoForward(): boolean {
    return TabModel.canGoForward(this.#state);
  }
}

/** The page's tabs, loaded once as the application module loads. */
export const tabStore = new TabStore();
