// An immutable map made of stacked layers, so a batch that writes a few keys does not copy the
// whole map. A new layer that grows to half the size of the one below is merged into it, which
// keeps the number of layers logarithmic and each entry copied a logarithmic number of times.

export class LayeredMap<K, V> implements ReadonlyMap<K, V> {
  /** Oldest and largest first; never changed once the map exists. */
  readonly #layers: readonly ReadonlyMap<K, V>[];
  readonly size: number;

  private constructor(layers: readonly ReadonlyMap<K, V>[], size: number) {
    this.#layers = layers;
    this.size = size;
  }

  static empty<K, V>(): LayeredMap<K, V> {
    return new LayeredMap<K, V>([], 0);
  }

  static from<K, V>(entries: ReadonlyMap<K, V>): LayeredMap<K, V> {
    if (entries instanceof LayeredMap) return entries as LayeredMap<K, V>;
    return entries.size === 0 ? LayeredMap.empty() : new LayeredMap([new Map(entries)], entries.size);
  }

  get(key: K): V | undefined {
    for (let index = this.#layers.length - 1; index >= 0; index -= 1) {
      const layer = this.#layers[index] as ReadonlyMap<K, V>;
      if (layer.has(key)) return layer.get(key);
    }
    return undefined;
  }

  has(key: K): boolean {
    return this.#layers.some((layer) => layer.has(key));
  }

  /** This map with the writes of `changes` on top; `changes` must not be written afterwards. */
  with(changes: ReadonlyMap<K, V>): LayeredMap<K, V> {
    if (changes.size === 0) return this;
    let added = 0;
    for (const key of changes.keys()) if (!this.has(key)) added += 1;
    const layers = [...this.#layers, changes];
    while (layers.length >= 2) {
      const top = layers[layers.length - 1] as ReadonlyMap<K, V>;
      const below = layers[layers.length - 2] as ReadonlyMap<K, V>;
      if (top.size * 2 < below.size) break;
      const merged = new Map(below);
      for (const [key, value] of top) merged.set(key, value);
      layers.splice(layers.length - 2, 2, merged);
    }
    return new LayeredMap(layers, this.size + added);
  }

  *entries(): MapIterator<[K, V]> {
    const seen = new Set<K>();
    for (let index = this.#layers.length - 1; index >= 0; index -= 1) {
      for (const entry of this.#layers[index] as ReadonlyMap<K, V>) {
        if (seen.has(entry[0])) continue;
        seen.add(entry[0]);
        yield entry;
      }
    }
  }

  *keys(): MapIterator<K> {
    for (const [key] of this.entries()) yield key;
  }

  *values(): MapIterator<V> {
    for (const [, value] of this.entries()) yield value;
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }

  forEach(callback: (value: V, key: K, map: ReadonlyMap<K, V>) => void, thisArg?: unknown): void {
    for (const [key, value] of this.entries()) callback.call(thisArg, value, key, this);
  }
}
