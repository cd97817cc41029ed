// The demo organisation the local cloud starts with: two projects, and sessions in every state a
// session can be in (live and idle, waiting on the user, working, starting, asleep, done, failed,
// stopped, archived, forked), each finished one with its stored conversation.
import { RunStatus } from "../web/api/gen/mirtolex/run/v1/run_pb.ts";
import type { FinishedTurn } from "../testing/sandbox/chat-sandbox.ts";
import { BILLING_FILES, FINISHED_CHANGES, WEB_CONSOLE_FILES } from "./demo-files.ts";
import type { FileSet } from "./workspace.ts";

export const DEMO_ORGANIZATION = { id: "o-demo", workosOrgId: "org_demo", name: "Demo organisation" } as const;

export interface DemoProject {
  readonly id: string;
  readonly name: string;
  readonly repository: string;
  readonly files: FileSet;
  /** The one agent the project offers. */
  readonly agentId: string;
}

export const DEMO_PROJECTS: readonly DemoProject[] = [
  { id: "p-web", name: "Web console", repository: "demo/web-console", files: WEB_CONSOLE_FILES, agentId: "ag-web" },
  { id: "p-billing", name: "Billing service", repository: "demo/billing-service", files: BILLING_FILES, agentId: "ag-billing" },
];

export interface DemoRun {
  readonly id: string;
  readonly projectId: string;
  readonly title: string;
  readonly status: RunStatus;
  readonly minutesAgo: number;
  /** A live run: its sandbox runs the agent; `firstPrompt` is a turn it is already on. */
  readonly live?: { readonly firstPrompt?: string };
  readonly turns?: readonly FinishedTurn[];
  readonly failureReason?: string;
  readonly bootDetail?: string;
  readonly archived?: boolean;
  readonly forkOf?: string;
}

const reply = (prompt: string, blocks: FinishedTurn["blocks"]): FinishedTurn => ({
  prompt,
  reply: blocks.flatMap((block) => (block.kind === "text" ? [block.text] : [])).join(""),
  blocks,
  stopReason: "end_turn",
});

const tool = (toolCallId: string, title: string, toolKind: string, status = "completed") => ({ kind: "tool" as const, toolCallId, title, toolKind, status });
const text = (value: string) => ({ kind: "text" as const, text: value });
const thought = (value: string) => ({ kind: "thought" as const, text: value });

export const DEMO_RUNS: readonly DemoRun[] = [
  { id: "r-notes", projectId: "p-web", title: "Tidy the release notes", status: RunStatus.RUNNING, minutesAgo: 4, live: {} },
  { id: "r-cleanup", projectId: "p-web", title: "Clean the build output", status: RunStatus.RUNNING, minutesAgo: 2, live: { firstPrompt: "/demo permission" } },
  { id: "r-audit", projectId: "p-web", title: "Audit the dependencies", status: RunStatus.RUNNING, minutesAgo: 1, live: { firstPrompt: "/demo run scripts/audit.sh" } },
  {
    id: "r-login",
    projectId: "p-web",
    title: "Fix the flaky login test",
    status: RunStatus.SUCCEEDED,
    minutesAgo: 45,
    turns: [
      reply("The login test fails now and then on CI. Find out why and fix it.", [
        thought("The test submits the form before it has loaded; a flaky wait would explain the failures."),
        tool("call-read-login", "Read src/login.js", "read"),
        tool("call-read-test", "Read tests/login.test.js", "read"),
        text("The form could be submitted before it was ready, so a slow CI machine sometimes sent an empty request. "),
        text("I made `canSubmit` wait for the form, trimmed the e-mail address and added a test for the not-ready case."),
      ]),
      reply("Run the tests once more.", [tool("call-test", "scripts/test.sh", "execute"), text("All 12 tests pass.")]),
    ],
  },
  {
    id: "r-login-retry",
    projectId: "p-web",
    title: "Try a retry instead of a wait",
    status: RunStatus.CANCELLED,
    minutesAgo: 40,
    forkOf: "r-login",
    turns: [reply("Instead of waiting for the form, retry the sign-in three times.", [tool("call-edit-retry", "Edit src/login.js", "edit"), text("The sign-in now retries up to three times.")])],
  },
  {
    id: "r-cache",
    projectId: "p-web",
    title: "Cache the session list",
    status: RunStatus.FAILED,
    minutesAgo: 90,
    failureReason: "tests_failed",
    turns: [
      reply("Cache the session list for 30 seconds so the sidebar stops refetching it.", [
        tool("call-edit-cache", "Edit src/session-cache.js", "edit"),
        tool("call-edit-sessions", "Edit src/sessions.js", "edit"),
        tool("call-test-cache", "scripts/test.sh", "execute", "failed"),
        text("Two tests fail: they expect a fresh list after a new session starts, and the cache keeps the old one."),
      ]),
    ],
  },
  { id: "r-screens", projectId: "p-web", title: "Add dark-mode screenshots", status: RunStatus.PROVISIONING, minutesAgo: 0, bootDetail: "cloning repository demo/web-console" },
  { id: "r-onboarding", projectId: "p-web", title: "Refresh the onboarding copy", status: RunStatus.PAUSED, minutesAgo: 180, failureReason: "sandbox_stopped" },
  {
    id: "r-settings",
    projectId: "p-web",
    title: "Rename the settings page",
    status: RunStatus.SUCCEEDED,
    minutesAgo: 2 * 24 * 60,
    archived: true,
    turns: [reply("Rename the Preferences page to Settings.", [text("Renamed the page, its route and its title.")])],
  },
  { id: "r-router", projectId: "p-web", title: "Try the new router", status: RunStatus.CANCELLED, minutesAgo: 3 * 24 * 60, archived: true },
  { id: "r-invoice", projectId: "p-billing", title: "Export invoices as CSV", status: RunStatus.RUNNING, minutesAgo: 8, live: {} },
  {
    id: "r-tax",
    projectId: "p-billing",
    title: "Round tax to the cent",
    status: RunStatus.SUCCEEDED,
    minutesAgo: 300,
    turns: [
      reply("Taxes come out with fractions of a cent. Round them the way the accounts team expects.", [
        thought("Half a cent should round up, as the accounts team's spreadsheet does."),
        tool("call-edit-tax", "Edit src/tax.py", "edit"),
        tool("call-test-tax", "scripts/test.sh", "execute"),
        text("Tax now rounds to the cent, halves away from zero, with a test for 2.5 cents."),
      ]),
    ],
  },
  { id: "r-refund", projectId: "p-billing", title: "Handle partial refunds", status: RunStatus.QUEUED, minutesAgo: 0, bootDetail: "waiting for a free node" },
];

/** The files a run's workspace holds past its start, when it has a workspace at all. */
export function changesOf(runId: string): FileSet | undefined {
  return FINISHED_CHANGES[runId];
}
