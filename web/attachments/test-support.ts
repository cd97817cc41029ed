import { act } from "@testing-library/react";

/** A promise the test settles by hand. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** An observer the test moves: `reveal` brings elements into the margin. */
export class TestObserver {
  static all: TestObserver[] = [];
  readonly elements = new Set<Element>();
  constructor(
    readonly callback: IntersectionObserverCallback,
    readonly options?: IntersectionObserverInit,
  ) {
    TestObserver.all.push(this);
  }
  observe(element: Element) {
    this.elements.add(element);
  }
  unobserve(element: Element) {
    this.elements.delete(element);
  }
  disconnect() {
    this.elements.clear();
  }
  takeRecords() {
    return [];
  }
  static reveal(match: (element: Element) => boolean = () => true) {
    for (const observer of [...TestObserver.all]) {
      const hits = [...observer.elements].filter(match);
      if (hits.length === 0) continue;
      const entries = hits.map((target) => ({ target, isIntersecting: true }) as unknown as IntersectionObserverEntry);
      act(() => observer.callback(entries, observer as unknown as IntersectionObserver));
    }
  }
  static watched(): number {
    return TestObserver.all.reduce((count, observer) => count + observer.elements.size, 0);
  }
}
