// Shared live streams that write into the query cache: one stream per query key however many
// users it has, and the status of the one that feeds the page now.

export type FeedStatus = "connecting" | "live" | "fallback";

export interface StreamSink<T> {
  snapshot(data: T): void;
  status(status: FeedStatus): void;
}

/** Opens a stream and answers the function that stops it. */
export type OpenStream<T> = (sink: StreamSink<T>) => () => void;

export interface StreamedQueryUser<T> {
  readonly open: OpenStream<T>;
  /** A change restarts the stream. */
  readonly reopenMarker?: unknown;
  readonly onSnapshot?: (data: T, previous: T | undefined) => void;
}

export interface QueryCacheWriter {
  setQueryData(key: readonly unknown[], data: unknown): unknown;
}

interface Stream {
  readonly key: string;
  readonly queryKey: readonly unknown[];
  readonly users: Array<StreamedQueryUser<unknown>>;
  stop: (() => void) | null;
  generation: number;
  marker: unknown;
  streamed: unknown;
  status: FeedStatus | null;
}

export interface Feed {
  readonly key: string;
  readonly status: FeedStatus;
}

export function queryKeyText(key: readonly unknown[]): string {
  return JSON.stringify(key);
}

export class StreamedQueryRegistry {
  readonly #cache: QueryCacheWriter;
  readonly #streams = new Map<string, Stream>();
  readonly #listeners = new Set<() => void>();
  #feed: Feed | null = null;

  constructor(cache: QueryCacheWriter) {
    this.#cache = cache;
  }

  /** Adds a user of the key's stream; answers the function that removes it. */
  join<T>(queryKey: readonly unknown[], user: StreamedQueryUser<T>): () => void {
    const key = queryKeyText(queryKey);
    let stream = this.#streams.get(key);
    const member = user as StreamedQueryUser<unknown>;
    if (!stream) {
      stream = { key, queryKey, users: [member], stop: null, generation: 0, marker: user.reopenMarker, streamed: undefined, status: null };
      this.#streams.set(key, stream);
      this.#start(stream);
    } else {
      stream.users.push(member);
    }
    const joined = stream;
    return () => this.#leave(joined, member);
  }

  /** Restarts the key's stream when the marker differs from the one it was opened with. */
  reopen(queryKey: readonly unknown[], marker: unknown): void {
    const stream = this.#streams.get(queryKeyText(queryKey));
    if (!stream || Object.is(stream.marker, marker)) return;
    stream.marker = marker;
    this.#halt(stream);
    this.#start(stream);
  }

  /** The current feed's status; with a key, only when that key's stream feeds. */
  feedStatus(queryKey?: readonly unknown[]): FeedStatus | null {
    if (!this.#feed) return null;
    if (queryKey !== undefined && this.#feed.key !== queryKeyText(queryKey)) return null;
    return this.#feed.status;
  }

  get feed(): Feed | null {
    return this.#feed;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  #start(stream: Stream): void {
    const generation = ++stream.generation;
    const current = () => this.#streams.get(stream.key) === stream && stream.generation === generation;
    const earliest = stream.users[0];
    if (!earliest) return;
    stream.stop = earliest.open({
      snapshot: (data) => {
        if (!current()) return;
        const previous = stream.streamed;
        stream.streamed = data;
        this.#cache.setQueryData(stream.queryKey, data);
        for (const user of [...stream.users]) user.onSnapshot?.(data, previous);
      },
      status: (status) => {
        if (!current()) return;
        stream.status = status;
        this.#setFeed({ key: stream.key, status });
      },
    });
  }

  #halt(stream: Stream): void {
    stream.generation += 1;
    const stop = stream.stop;
    stream.stop = null;
    stop?.();
  }

  #leave(stream: Stream, user: StreamedQueryUser<unknown>): void {
    const index = stream.users.indexOf(user);
    if (index < 0) return;
    stream.users.splice(index, 1);
    if (stream.users.length > 0) return;
    this.#halt(stream);
    this.#streams.delete(stream.key);
    if (this.#feed?.key === stream.key) this.#setFeed(null);
  }

  #setFeed(feed: Feed | null): void {
    if (this.#feed?.key === feed?.key && this.#feed?.status === feed?.status) return;
    this.#feed = feed;
    for (const listener of [...this.#listeners]) listener();
  }
}

const registries = new WeakMap<object, StreamedQueryRegistry>();

/** One registry per query cache. */
export function streamedQueryRegistry(cache: QueryCacheWriter & object): StreamedQueryRegistry {
  let registry = registries.get(cache);
  if (!registry) {
    registry = new StreamedQueryRegistry(cache);
    registries.set(cache, registry);
  }
  return registry;
}
