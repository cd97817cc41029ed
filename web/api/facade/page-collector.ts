export interface PageRequest {
  readonly pageSize: number;
  readonly pageToken: string;
}

export interface Page<T> {
  readonly items: readonly T[];
  readonly nextPageToken: string;
}

export interface PageCollectorOptions {
  /** 500 when absent. */
  readonly pageSize?: number;
  readonly signal?: AbortSignal;
}

export const DEFAULT_COLLECTED_PAGE_SIZE = 500;

/**
 * Reads every page of a list. A server that hands out a token twice would keep us
 * reading forever, so a repeated token fails the whole read.
 */
export async function PageCollector<T>(
  list: (request: PageRequest) => Promise<Page<T>>,
  options: PageCollectorOptions = {},
  repeatedTokenText = "List pagination returned a repeated page token",
): Promise<T[]> {
  const pageSize = options.pageSize ?? DEFAULT_COLLECTED_PAGE_SIZE;
  const items: T[] = [];
  const seen = new Set<string>();
  let pageToken = "";
  for (;;) {
    options.signal?.throwIfAborted();
    const page = await list({ pageSize, pageToken });
    items.push(...page.items);
    const next = page.nextPageToken.trim();
    if (next === "") return items;
    if (seen.has(next)) throw new Error(repeatedTokenText);
    seen.add(next);
    pageToken = next;
  }
}
