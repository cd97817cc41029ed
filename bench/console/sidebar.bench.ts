import { bench, describe } from "vitest";

import { rankSessions, searchTokens } from "../../web/console/projects/quick-search";
import { buildSessionList } from "../../web/console/projects/session-list";
import { DEFAULT_VIEW_PREFS } from "../../web/console/projects/session-view-prefs";
import { makeRow } from "../../web/console/projects/test-fixtures";

const statuses = ["running", "succeeded", "failed", "queued", "paused", "cancelled"] as const;
const words = ["fix", "build", "linux", "docs", "tests", "billing", "export", "refactor", "login", "cache"];
const at = (index: number) => new Date(Date.UTC(2026, 0, 1) + index * 37_000).toISOString();

// 1,000 runs of one project, a fifth of them forks of an earlier run.
const rows = Array.from({ length: 1_000 }, (_, index) =>
  makeRow({
    id: `r${index}`,
    status: statuses[index % statuses.length],
    attentionKind: index % 17 === 0 ? "acp" : "",
    updatedAt: at((index * 7919) % 1_000),
    sessionTitle: `${words[index % 10]} ${words[(index * 3) % 10]} ${index}`,
    forkSourceRunId: index % 5 === 4 ? `r${index - 3}` : "",
  }),
);

describe("building the session list of 1,000 runs (baseline: one sort by updated time)", () => {
  bench("sort by updated time", () => {
    [...rows].sort((a, b) => b.updatedAt - a.updatedAt);
  });
  bench("buildSessionList", () => {
    buildSessionList(rows, { prefs: DEFAULT_VIEW_PREFS, scope: "team", pinned: new Set() });
  });
});

// 50 projects × 200 runs.
const everyRun = Array.from({ length: 50 * 200 }, (_, index) =>
  makeRow({ id: `s${index}`, updatedAt: at(index), sessionTitle: `${words[index % 10]} ${words[(index * 7) % 10]} task ${index}` }, `p${index % 50}`),
);
const query = "build fix";

describe("ranking 50 projects × 200 runs for a query (baseline: a plain includes filter)", () => {
  bench("includes filter", () => {
    const lower = query.toLowerCase();
    everyRun.filter((row) => row.title.toLowerCase().includes(lower));
  });
  bench("rankSessions", () => {
    rankSessions(everyRun, searchTokens(query));
  });
});
