import { describe, expect, it } from "vitest";

import { ForegroundConnection, type ForegroundClient } from "./foreground-connection.ts";

function recordingClient(log: string[], name: string): ForegroundClient {
  return {
    start: () => log.push(`${name}.start`),
    setOnline: (online) => log.push(`${name}.online=${online}`),
    reconnectNow: () => log.push(`${name}.reconnect`),
    dispose: () => log.push(`${name}.dispose`),
  };
}

describe("ForegroundConnection", () => {
  it("keeps one client while in the foreground and hands it the last online flag", () => {
    const log: string[] = [];
    let made = 0;
    const connection = new ForegroundConnection(() => recordingClient(log, `c${++made}`));
    connection.reconnectNow();
    connection.setOnline(false);
    connection.setForeground(true);
    connection.setForeground(true);
    connection.reconnectNow();
    connection.setForeground(false);
    expect(connection.connection).toBeNull();
    connection.setOnline(true);
    connection.setForeground(true);
    connection.dispose();
    expect(log).toEqual(["c1.online=false", "c1.start", "c1.reconnect", "c1.dispose", "c2.online=true", "c2.start", "c2.dispose"]);
  });
});
