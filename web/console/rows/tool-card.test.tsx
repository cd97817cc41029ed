import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { OUTSIDE_SESSION_VIEW, SessionViewContextProvider } from "../session/SessionViewContext.tsx";
import type { ThreadRecordPart } from "../transcript/thread-record.ts";
import type { GroupMember } from "../transcript/message-parts.ts";
import { ToolCard } from "./ToolCard.tsx";
import { ToolGroup } from "./ToolGroup.tsx";

afterEach(cleanup);

type ToolCallPart = Extract<ThreadRecordPart, { type: "tool-call" }>;

const part = (id: string, args: Record<string, unknown>, row: Record<string, unknown>): ToolCallPart => ({
  type: "tool-call",
  toolCallId: id,
  toolName: String(row["toolKind"] ?? "tool"),
  args: args as ToolCallPart["args"],
  argsText: JSON.stringify(args),
  providerMetadata: { mirtolex: { toolCallId: id, startedAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:03.450Z", ...row } },
});

function card(given: ToolCallPart, running = false) {
  const { container } = render(
    <SessionViewContextProvider value={{ ...OUTSIDE_SESSION_VIEW, now: () => Date.parse("2026-01-01T00:00:51.000Z") }}>
      <ToolCard part={given} running={running} />
    </SessionViewContextProvider>,
  );
  const text = (selector: string) => [...container.querySelectorAll(selector)].map((element) => element.textContent);
  return { container, text };
}

describe("a tool card", () => {
  it.each([
    ["exit 2", 2, "failed", "Failed", "exit 2", "3.4s", "Command failed with exit code 2.", true],
    ["exit 0", 0, "ok", "Ran", "exit 0", "· 3.4s", "Command finished.", false],
  ])("of a command that ended with %s shows its badge, label, duration and whether it starts open", (_case, code, badge, label, exitText, duration, spoken, open) => {
    const { container, text } = card(
      part("c1", { command: "make test" }, { title: "make test", status: "completed", toolKind: "execute", output: "FAIL a.test.ts", meta: { terminal_exit: { exit_code: code } } }),
    );
    expect(text("[data-exit-badge]")).toEqual([exitText]);
    expect(container.querySelector("[data-exit-badge]")?.getAttribute("data-exit-badge")).toBe(badge);
    expect(text("[data-tool-label]")).toEqual([label]);
    expect(text("[data-tool-duration]")).toEqual([duration]);
    expect(text(".sr-only[role=status]").filter(Boolean)).toEqual([spoken]);
    expect(container.querySelector("[data-tool-body]") !== null).toBe(open);
  });

  it("says after the card, once per page artifact, that it opens in the web console", () => {
    const output = 'Published as "Report" (mirtolex-page:artifact_0123456789abcdef)\nand mirtolex-page:artifact_fedcba9876543210';
    const { text } = card(part("p1", {}, { title: "publish", status: "completed", toolKind: "other", output }));
    expect(text("[data-tool-card] > p")).toEqual(["This page can be opened in the Mirtolex web console.", "This page can be opened in the Mirtolex web console."]);
    expect(text("[data-tool-label]")).toEqual(["Showed"]);
  });

  it.each([
    ["in progress", "in_progress"],
    ["pending", "pending"],
  ])("of a command still %s when its turn ended stops its clock and reads as cancelled, not running", (_case, status) => {
    const unfinished = part("c2", { command: "rm -rf build" }, { title: "rm -rf build", status, toolKind: "execute", runningAt: "2026-01-01T00:00:00.000Z" });
    const during = card(unfinished, true);
    expect(during.text("[data-tool-label]")).toEqual(["Running"]);
    expect(during.container.querySelector("[data-tool-card] button")?.textContent).toMatch(/51s/);
    cleanup();
    const { container, text } = card(unfinished);
    expect(container.querySelector("[data-tool-card]")?.getAttribute("data-tool-state")).toBe("cancelled");
    expect(text("[data-tool-label]")).toEqual(["Cancelled"]);
    expect(text("[data-tool-duration]")).toEqual([]);
    expect(container.querySelector("[data-tool-card] button")?.textContent).not.toMatch(/\d+(?:\.\d)?s/);
    expect(text(".sr-only[role=status]").filter(Boolean)).toEqual(["Command cancelled."]);
  });
});

describe("an exploration group", () => {
  const member = (toolCallId: string, status: string): GroupMember => ({ toolCallId, title: "Read a.ts", toolKind: "read", status, subject: "a.ts" });
  it.each([
    ["while its turn runs", "Exploring", false, 1],
    ["once its turn ended", "Explored", true, 0],
  ])("with a read still in progress %s reads %s, spinning only while the turn runs", (_case, label, settled, spinners) => {
    const { container } = render(<ToolGroup members={[member("r1", "completed"), member("r2", "in_progress")]} settled={settled} />);
    expect(container.querySelector("[data-tool-group] button")?.textContent).toContain(label);
    expect(container.querySelectorAll("[data-slot=spinner]")).toHaveLength(spinners);
    expect(container.querySelectorAll(".animate-pulse")).toHaveLength(spinners);
  });
});
