/** A newest-last list that forgets its oldest items beyond its capacity. */
export class BoundedList<T> {
  private items: T[] = [];

  constructor(readonly capacity: number) {}

  push(item: T): void {
    this.items.push(item);
    if (this.items.length > this.capacity) this.items.splice(0, this.items.length - this.capacity);
  }

  /** Removes the first item that matches, if any. */
  remove(matches: (item: T) => boolean): void {
    const index = this.items.findIndex(matches);
    if (index !== -1) this.items.splice(index, 1);
  }

  /** The newest `count` items (all when not given), oldest first, as a fresh array. */
  newest(count = this.capacity): T[] {
    return this.items.slice(Math.max(0, this.items.length - count));
  }

  get size(): number {
    return this.items.length;
  }
}
