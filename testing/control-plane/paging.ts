// List methods of the cloud API page with page_size and an opaque page_token.
import { Code, ConnectError } from "@connectrpc/connect";

export interface PageSlice<T> {
  readonly items: T[];
  readonly nextPageToken: string;
}

const TOKEN_PREFIX = "offset:";

/**
 * One page of `items` for a request's page size and token. A size of 0 or less serves
 * `defaultPageSize`; a token this stand-in did not issue is refused as the control plane would.
 */
export function pageOf<T>(
  items: readonly T[],
  request: { readonly pageSize: number; readonly pageToken: string },
  defaultPageSize = 50,
): PageSlice<T> {
  let start = 0;
  if (request.pageToken !== "") {
    const offset = request.pageToken.startsWith(TOKEN_PREFIX)
      ? Number(request.pageToken.slice(TOKEN_PREFIX.length))
      : NaN;
    if (!Number.isInteger(offset) || offset < 0 || offset > items.length) {
      throw new ConnectError("invalid page_token", Code.InvalidArgument);
    }
    start = offset;
  }
  const size = request.pageSize > 0 ? request.pageSize : defaultPageSize;
  const end = Math.min(items.length, start + size);
  return { items: items.slice(start, end), nextPageToken: end < items.length ? `${TOKEN_PREFIX}${end}` : "" };
}
