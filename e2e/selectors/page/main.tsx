// Views of the composer's selectors, picked by the address (?view=…):
// - "session": the model menu and effort chip on the real session controller (?plane=…);
// - "count": a model menu of n static models (&n=…);
// - "favorites": favourite toggles over the shared store;
// - "glow": the effort glow with a button that unmounts it.
import "./page.css";

import { useMemo, useState, useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";

import { createAttachSessionApi } from "../../../web/console/chat/attach-session-api.ts";
import { EffortGlow } from "../../../web/console/composer/EffortGlow.tsx";
import { PromptInputEffort } from "../../../web/console/composer/EffortPicker.tsx";
import type { ModelOption, SessionModelEntry } from "../../../web/console/composer/model-options.ts";
import { SessionModelMenu } from "../../../web/console/composer/SessionModelMenu.tsx";
import { useModelFavorites } from "../../../web/console/composer/use-model-favorites.ts";
import { SessionController } from "../../../web/console/session/session-controller.ts";
import { effortChoices, modelChoices, selectedEffortId, selectedModelId } from "../../../web/console/transcript/mode-choices.ts";
import { TooltipProvider } from "../../../web/ui/index.ts";

const params = new URLSearchParams(location.search);

interface PageRecord {
  handoffs: { agentId: string; modelId: string }[];
}
const record: PageRecord = { handoffs: [] };
(window as unknown as { __selectors: PageRecord }).__selectors = record;

/** What the launch catalogue would add to the agent's models. */
const CATALOGUE: Record<string, Partial<ModelOption>> = {
  "claude-opus-4-5": { defaultEffort: "high" },
  "claude-sonnet-4-5": { defaultEffort: "medium" },
};

function SessionView({ controller }: { controller: SessionController }) {
  const snapshot = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  const chat = snapshot.chatState;
  const options: ModelOption[] = useMemo(
    () =>
      modelChoices(chat).map((choice) => {
        const model = chat.modelState?.availableModels.find((candidate) => candidate.modelId === choice.id);
        return { ...choice, ...(model?.supportsEffort !== undefined ? { supportsEffort: model.supportsEffort } : {}), ...CATALOGUE[choice.id] };
      }),
    [chat],
  );
  const levels = effortChoices(chat).map((choice) => ({ value: choice.id, label: choice.label }));
  const modelId = selectedModelId(chat);
  const effortId = selectedEffortId(chat);
  if (options.length === 0) return <p>Waiting for the agent…</p>;
  const onGroupedValueChange = (entry: SessionModelEntry) => {
    if (entry.harnessId === "__session__") controller.setModel(entry.option.id);
    else record.handoffs.push({ agentId: entry.harnessId ?? "", modelId: entry.option.id });
  };
  return (
    <div className="flex items-center gap-2" data-ready={snapshot.status.phase}>
      <SessionModelMenu
        options={options}
        value={modelId}
        onValueChange={(id) => controller.setModel(id)}
        effort={{ levels }}
        effortId={effortId}
        onEffortChange={(id) => controller.setEffort(id)}
        currentHarnessId="__session__"
        groupedOptions={[
          { id: "__session__", label: "This session", detail: "Claude", harness: "claude-code", entries: options.map((option) => ({ id: option.id, option })) },
          { id: "agent-codex", label: "Switch to Codex", harness: "codex", entries: [{ id: "gpt-5-codex", option: { id: "gpt-5-codex", label: "GPT-5 Codex", defaultEffort: "low" } }] },
        ]}
        onGroupedValueChange={onGroupedValueChange}
      />
      {levels.length > 0 && <PromptInputEffort levels={levels} value={effortId} commit="release" onValueChange={(id) => controller.setEffort(id)} />}
      <output data-current-model={modelId} data-current-effort={effortId} />
    </div>
  );
}

function startController(plane: string): SessionController {
  return new SessionController({
    runId: "run_1",
    threadId: "",
    attachSessions: createAttachSessionApi({ baseUrl: plane }),
    submitPrompt: async () => ({ status: "error", error: "not used here" }),
    recordPermissionDecision: async () => undefined,
    fetchRunStatus: async () => ({ status: "running" }),
    initialRunStatus: "running",
    texts: { refusedPromptNote: () => "", sessionNoticeText: () => "" },
  });
}

function CountView({ count }: { count: number }) {
  const options = Array.from({ length: count }, (_, at) => ({ id: `model-${at}`, label: `Model ${at}` }));
  const [value, setValue] = useState("model-0");
  return <SessionModelMenu options={options} value={value} onValueChange={setValue} harness="codex" />;
}

function FavoritesView() {
  const [favorites, toggle] = useModelFavorites();
  return (
    <div className="flex flex-col gap-2">
      {["codex:gpt-5", "claude-code:opus"].map((key) => (
        <button key={key} type="button" aria-pressed={favorites.includes(key)} onClick={() => toggle(key)}>
          Favourite {key}
        </button>
      ))}
      <output data-favorites={JSON.stringify(favorites)}>{favorites.join(", ")}</output>
    </div>
  );
}

function GlowView() {
  const [shown, setShown] = useState(true);
  return (
    <div className="flex flex-col gap-2">
      <div className="relative h-8 w-64 overflow-hidden rounded-full bg-muted">{shown && <EffortGlow level={0.75} />}</div>
      <button type="button" onClick={() => setShown(false)}>
        Unmount the glow
      </button>
    </div>
  );
}

function App() {
  const view = params.get("view");
  const controller = useMemo(() => (view === "session" ? startController(params.get("plane") ?? "") : null), [view]);
  return (
    <TooltipProvider>
      {controller && <SessionView controller={controller} />}
      {view === "count" && <CountView count={Number(params.get("n") ?? "0")} />}
      {view === "favorites" && <FavoritesView />}
      {view === "glow" && <GlowView />}
    </TooltipProvider>
  );
}

createRoot(document.getElementById("root")!).render(<App />);
