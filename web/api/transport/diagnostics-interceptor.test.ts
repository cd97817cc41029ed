import type { UnaryRequest, UnaryResponse } from "@connectrpc/connect";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { diagnosticsInterceptor, installDiagnosticsInterceptor } from "./diagnostics-interceptor.ts";

const request = { url: "https://api.test/m" } as UnaryRequest;
const response = { stream: false } as UnaryResponse;

// The slot is the page's, so another suite may have filled it first.
beforeEach(() => installDiagnosticsInterceptor(null));
afterEach(() => installDiagnosticsInterceptor(null));

describe("diagnosticsInterceptor", () => {
  it("passes calls through until an interceptor is installed, then runs it", async () => {
    const seen: string[] = [];
    const next = async (req: UnaryRequest) => (seen.push(`next ${req.url}`), response);
    const call = diagnosticsInterceptor(next as never);

    expect(await call(request)).toBe(response);
    installDiagnosticsInterceptor((inner) => async (req) => {
      seen.push("diagnostics");
      return inner(req);
    });
    expect(await call(request)).toBe(response);
    expect(seen).toEqual(["next https://api.test/m", "diagnostics", "next https://api.test/m"]);
  });
});
