import { afterEach, describe, expect, it } from "vitest";

import deployment from "../../../config/deployment.json";

type Bridge = { desktop: true; invoke(name: string, args?: Record<string, unknown>): Promise<unknown> };

afterEach(() => {
  delete (globalThis as { __MZX__?: Bridge }).__MZX__;
});

describe("the page's module-level clients", () => {
  it("refresh an expiring stored session through the shell with the build's sign-in configuration", async () => {
    const calls: Array<[string, Record<string, unknown> | undefined]> = [];
    const stored = { accessToken: "old", refreshToken: "r1", issuedAt: 1, expiresAt: 2 };
    (globalThis as { __MZX__?: Bridge }).__MZX__ = {
      desktop: true,
      invoke: async (name, args) => {
        calls.push([name, args]);
        if (name === "secret_get") return JSON.stringify(stored);
        if (name === "auth_refresh") return { accessToken: "new", refreshToken: "r2", issuedAt: 3 };
        return null;
      },
    };
    const { tokenStore, primaryApiClients } = await import("./page-clients.ts");

    expect(await tokenStore.getAccessToken()).toBe("new");
    expect(calls.map(([name]) => name)).toEqual(["secret_get", "auth_refresh", "secret_set"]);
    expect(calls[1]?.[1]).toEqual({
      config: { clientId: deployment.authClientId, authUrl: deployment.authUrl },
      refreshToken: "r1",
    });
    expect(Object.keys(primaryApiClients).sort()).toEqual(
      ["agents", "attachments", "github", "identity", "providerConnections", "runs", "sandboxes", "transport", "workspaceSnapshots"],
    );
  });
});
