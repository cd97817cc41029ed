import { describe, expect, it } from "vitest";

import type { ModelCatalog } from "../../api/models/page-records.ts";
import {
  chosenKey,
  favoriteRows,
  firstHighlight,
  footerText,
  initialView,
  pickerSections,
  searchSections,
  toolbarEntries,
  type SectionInputs,
} from "./model-picker-rules.ts";
import type { HarnessAccountStatus } from "./picker-rules.ts";
import { makeModel } from "./test-support/launch-fixtures.ts";

const catalog: ModelCatalog = {
  kiro: [makeModel({ id: "auto", label: "Auto", isDefault: true })],
  codex: [makeModel({ id: "gpt-5-codex", label: "GPT-5 Codex", isDefault: true }), makeModel({ id: "gpt-4-codex", label: "GPT-4 Codex" })],
  "claude-code": [
    makeModel({ id: "opus-4-1", label: "Opus 4.1", badge: "New" }),
    makeModel({ id: "opus-4", label: "Opus 4" }),
    makeModel({ id: "sonnet-4-5", label: "Sonnet 4.5", isDefault: true }),
  ],
};

const statuses: Record<string, HarnessAccountStatus> = {
  "claude-code": { text: "My key", status: "ready" },
  codex: { text: "Project default", status: "unknown" },
  kiro: { text: "No agent", status: "none" },
};

const inputs = (overrides: Partial<SectionInputs> = {}): SectionInputs => ({
  catalog,
  harness: "codex",
  models: catalog.codex!,
  defaultId: "gpt-5-codex",
  defaultLabel: "GPT-5 Codex",
  chosenId: "gpt-5-codex",
  overridden: false,
  configuredModel: (harness) => (harness === "kiro" ? undefined : ""),
  status: (harness) => statuses[harness]!,
  ...overrides,
});

describe("the model picker's sections and toolbar", () => {
  it("puts the selected harness first, then harness order, each labelled with its account status", () => {
    const sections = pickerSections(inputs());
    expect(toolbarEntries(sections)).toEqual([
      { view: "favorites", label: "Favorites" },
      { view: "codex", label: "Codex", status: "unknown" },
      { view: "claude-code", label: "Claude Code · My key", status: "ready" },
      { view: "kiro", label: "Kiro · No agent", status: "none" },
    ]);
  });

  it("disables a harness without an agent, and marks the agent's default only in its own harness", () => {
    const sections = pickerSections(inputs({ defaultId: "gpt-4-codex", chosenId: "gpt-4-codex" }));
    const rows = sections.flatMap((section) => section.rows);
    expect(rows.filter((row) => row.isDefault).map((row) => row.key)).toEqual(["codex:gpt-4-codex", "claude-code:sonnet-4-5", "kiro:auto"]);
    expect(rows.find((row) => row.key === "kiro:auto")).toMatchObject({ disabled: true, reason: "No Kiro agent", description: "Kiro picks the model" });
  });

  it.each([
    ["nothing kept", "", "sonnet-4-5", ["claude-code:opus-4"]],
    ["the chosen model kept", "", "opus-4", []],
    ["the agent's configured model kept", "OPUS-4", "sonnet-4-5", []],
  ])("folds older models with %s", (_name, configured, chosen, folded) => {
    const sections = pickerSections(
      inputs({ harness: "claude-code", models: catalog["claude-code"]!, defaultId: "sonnet-4-5", chosenId: chosen, configuredModel: () => configured }),
    );
    expect([...sections[0]!.older]).toEqual(folded);
  });

  it("leads with an agent-default row when the default is not offered, chosen until a model is overridden", () => {
    const own = inputs({ defaultId: "gpt-9", defaultLabel: "Gpt 9", chosenId: "gpt-9" });
    const sections = pickerSections(own);
    expect(sections[0]!.rows[0]).toMatchObject({ key: "codex:__agent_default__", label: "Gpt 9 (default)", description: "Use the selected agent's configured model." });
    expect(chosenKey(sections, "codex", "gpt-9", false)).toBe("codex:__agent_default__");
    expect(chosenKey(sections, "codex", "gpt-4-codex", true)).toBe("codex:gpt-4-codex");
    expect(pickerSections({ ...own, defaultLabel: "Team default" })[0]!.rows[0]!.label).toBe("Team default");
    expect(pickerSections({ ...own, defaultLabel: "" })[0]!.rows[0]!.label).toBe("Use agent default");
  });
});

describe("the model picker's views", () => {
  const sections = pickerSections(inputs());

  it.each([
    ["the chosen row is a favourite", ["codex:gpt-5-codex"], "codex", "favorites"],
    ["it is not", ["claude-code:opus-4-1"], "codex", "codex"],
    ["the selected harness has no models", [], "cursor", "codex"],
  ])("opens on the favourites only when %s", (_name, favorites, harness, view) => {
    expect(initialView(sections, favorites, "codex:gpt-5-codex", harness)).toBe(view);
  });

  it("opens on the favourites without any harness", () => {
    expect(initialView([], [], "", "codex")).toBe("favorites");
  });

  it("highlights the first enabled default, else the first row", () => {
    const kiro = sections.find((section) => section.harness === "kiro")!.rows;
    const claude = sections.find((section) => section.harness === "claude-code")!.rows;
    expect(firstHighlight(claude)).toBe("claude-code:sonnet-4-5");
    expect(firstHighlight(kiro)).toBe("kiro:auto");
    expect(firstHighlight([])).toBe("");
  });

  it("lists favourites in their order, without disabled or unknown ones", () => {
    expect(favoriteRows(sections, ["claude-code:opus-4", "kiro:auto", "codex:gone", "codex:gpt-5-codex"]).map((row) => row.key)).toEqual([
      "claude-code:opus-4",
      "codex:gpt-5-codex",
    ]);
  });

  it.each([
    ["a label", "opus", ["claude-code:opus-4-1", "claude-code:opus-4"]],
    ["a description", "  HARDEST ", ["claude-code:opus-4-1", "claude-code:opus-4"]],
    ["a badge", "new", ["claude-code:opus-4-1"]],
    ["a harness label", "kiro", ["kiro:auto"]],
    ["nothing", "zzz", []],
  ])("searches every harness by %s", (_name, query, keys) => {
    expect(searchSections(sections, query).flatMap((section) => section.rows.map((row) => row.key))).toEqual(keys);
  });
});

describe("the model picker's footer", () => {
  it.each([
    ["the selected harness", "codex", "Codex helper", "Team OpenAI", "Runs Codex helper on Team OpenAI"],
    ["no account", "codex", "Codex helper", "", "Runs Codex helper · No AI account yet"],
    ["another harness", "claude-code", "Claude helper", "My key", "Switches agent to Claude helper on My key · Claude Code"],
    ["another harness without an account", "claude-code", "Claude helper", "", "Switches agent to Claude helper · No AI account yet · Claude Code"],
    ["no agent to run it", "kiro", "", "", ""],
  ])("reads for %s", (_name, rowHarness, agentName, accountName, text) => {
    expect(footerText({ row: { harness: rowHarness }, harness: "codex", agentName, accountName })).toBe(text);
  });
});
