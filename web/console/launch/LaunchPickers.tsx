// The launch composer's controlled pickers: they show the composer's values and report choices.
import { IconBox, IconChevronDown, IconGitBranch, IconPlus, IconSettings, IconStar, IconStarFilled } from "@tabler/icons-react";
import { useMemo, type ReactNode } from "react";

import type { AgentModel, CatalogModel, ModelCatalog, SandboxDetail } from "../../api/models/page-records.ts";
import { sandboxSize, sandboxSizeText, chatCountLabel, type SandboxChoice } from "../../api/models/sandbox-choices.ts";
import {
  Button,
  cn,
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuLabel,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "../../ui/index.ts";
import { groupByHarness, harnessLabel } from "../composer/harness-labels.ts";
import { HarnessIcon } from "../composer/HarnessIcon.tsx";
import {
  groupedModelList,
  itemMatches,
  type ModelListGroup,
  type ModelListItem,
  type ModelOption,
  type SessionModelEntry,
  type SessionModelGroup,
} from "../composer/model-options.ts";
import {
  ModelSelectorContent,
  ModelSelectorEmpty,
  ModelSelectorGroup,
  ModelSelectorItem,
  ModelSelectorList,
  ModelSelectorRoot,
  ModelSelectorSearch,
  ModelSelectorTrigger,
  useModelSelector,
} from "../composer/ModelSelector.tsx";
import { policyNote } from "../transcript/harness-mode-presets.ts";
import { ProviderLabels, type AiAccount } from "../session/provider-labels.ts";
import { ProviderMark } from "../session/ProviderMark.tsx";
import { accountListTexts, type AccountChoices } from "./launch-accounts.ts";
import { catalogModels, defaultModel, modelLabel, sandboxLabel, wantedSize, type LaunchPermissionMode, type SandboxContext } from "./launch-rules.ts";
import { GUARDRAIL_NOTE, modelDescription, PermissionModes, permissionModeLabel } from "./picker-rules.ts";
import { startPointLabel, type StartPoint } from "./StartFromPicker.tsx";

const TRIGGER = "h-7 max-w-56 gap-1 px-2 text-xs text-muted-foreground";

function TriggerLabel({ icon, children }: { icon?: ReactNode; children: ReactNode }) {
  return (
    <>
      {icon}
      <span className="truncate">{children}</span>
      <IconChevronDown aria-hidden="true" className="size-3.5 opacity-60" />
    </>
  );
}

export interface SessionSettingsMenuProps {
  readonly mode: LaunchPermissionMode;
  readonly agentMode: LaunchPermissionMode;
  readonly harness: string;
  readonly planMode: boolean;
  readonly planAvailable: boolean;
  readonly disabled: boolean;
  readonly onMode: (mode: LaunchPermissionMode) => void;
  readonly onPlanMode: (on: boolean) => void;
  readonly account: AccountMenuProps;
}

export interface AccountMenuProps extends AccountChoices {
  readonly mayManage: boolean;
  /** The account being attached, empty when none. */
  readonly attaching: string;
  readonly onChoose: (accountId: string) => void;
  readonly onAttach: (accountId: string) => void;
}

const DEFAULT_ACCOUNT = "default";

export function AccountRow({ account }: { account: AiAccount }) {
  const method = ProviderLabels.authMethod(account.authMethod);
  return (
    <span className="flex min-w-0 items-center gap-2" title={`${ProviderLabels.provider(account.provider)} · ${method}`}>
      <ProviderMark provider={account.provider} size="xs" uniform />
      <span className="truncate">{account.name}</span>
      <span className="ml-auto text-xs text-muted-foreground">{method}</span>
    </span>
  );
}

function AccountSubmenu({ harness, disabled, account }: { harness: string; disabled: boolean; account: AccountMenuProps }) {
  const { sections } = account;
  const { label, defaultHint, groups } = accountListTexts(harness, account);
  return (
    <DropdownMenuSub>
      <DropdownMenuSubTrigger disabled={disabled}>
        AI account
        <span className="ml-auto pl-4 text-xs text-muted-foreground">{label}</span>
      </DropdownMenuSubTrigger>
      <DropdownMenuSubContent className="w-80">
        <DropdownMenuRadioGroup value={account.choice === "" ? DEFAULT_ACCOUNT : account.choice} onValueChange={(id) => account.onChoose(id === DEFAULT_ACCOUNT ? "" : String(id))}>
          <DropdownMenuRadioItem value={DEFAULT_ACCOUNT} disabled={account.effectiveDefault === ""} closeOnClick>
            <span className="flex flex-col">
              <span>Project default</span>
              <span className="text-xs text-muted-foreground">{defaultHint}</span>
            </span>
          </DropdownMenuRadioItem>
          {groups.map(({ heading, rows }) => (
            <DropdownMenuGroup key={heading}>
              <DropdownMenuLabel>{heading}</DropdownMenuLabel>
              {rows.map((entry) => (
                <DropdownMenuRadioItem key={entry.id} value={entry.id} closeOnClick>
                  <AccountRow account={entry} />
                </DropdownMenuRadioItem>
              ))}
            </DropdownMenuGroup>
          ))}
        </DropdownMenuRadioGroup>
        {sections.notAdded.length > 0 && (
          <DropdownMenuGroup>
            <DropdownMenuLabel>Not added to this project</DropdownMenuLabel>
            {sections.notAdded.map((entry) => (
              <div key={entry.id} className="flex items-center gap-2 px-2 py-1.5 text-sm">
                <span className="min-w-0 flex-1 opacity-60" aria-disabled="true">
                  <AccountRow account={entry} />
                </span>
                {entry.ownerScope === "organization" && account.mayManage && (
                  <Button
                    variant="outline"
                    size="xs"
                    aria-label={`Add ${entry.name} to this project`}
                    aria-busy={account.attaching === entry.id || undefined}
                    disabled={account.attaching !== ""}
                    onClick={() => account.onAttach(entry.id)}
                  >
                    {account.attaching === entry.id ? "Adding…" : "Add"}
                  </Button>
                )}
              </div>
            ))}
          </DropdownMenuGroup>
        )}
      </DropdownMenuSubContent>
    </DropdownMenuSub>
  );
}

export function SessionSettingsMenu({ mode, agentMode, harness, planMode, planAvailable, disabled, onMode, onPlanMode, account }: SessionSettingsMenuProps) {
  const full = mode === "bypass-permissions";
  const changed = mode !== agentMode || planMode || account.choice !== "";
  const note = policyNote(harness, mode);
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        render={<Button variant="ghost" size="xs" className={cn(TRIGGER, full && "text-warning")} aria-label={full ? "Session settings: Full access" : "Session settings"} title="Session settings" />}
      >
        <IconSettings aria-hidden="true" className="size-3.5" />
        {full && <span>Full access</span>}
        {!full && changed && <span data-slot="settings-changed" aria-hidden="true" className="size-1.5 rounded-full bg-primary" />}
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" sideOffset={6} className="w-80">
        <DropdownMenuGroup>
          <DropdownMenuLabel>This session</DropdownMenuLabel>
          <DropdownMenuSub>
            <DropdownMenuSubTrigger disabled={disabled}>
              Permissions
              <span className="ml-auto pl-4 text-xs text-muted-foreground">{permissionModeLabel(mode)}</span>
            </DropdownMenuSubTrigger>
            <DropdownMenuSubContent className="w-80">
              <DropdownMenuRadioGroup value={mode} onValueChange={(value) => onMode(value as LaunchPermissionMode)}>
                {PermissionModes.map((entry) => (
                  <DropdownMenuRadioItem key={entry.value} value={entry.value} closeOnClick>
                    <span className="flex flex-col">
                      <span>{entry.label}</span>
                      <span className="text-xs text-muted-foreground">{entry.description}</span>
                    </span>
                  </DropdownMenuRadioItem>
                ))}
              </DropdownMenuRadioGroup>
              <DropdownMenuSeparator />
              <p className="px-2 py-1.5 text-xs text-muted-foreground">
                {`Applies to this session only. ${note ? `${note} ` : ""}${GUARDRAIL_NOTE}`}
              </p>
            </DropdownMenuSubContent>
          </DropdownMenuSub>
          {harness !== "acp" && harness !== "" && <AccountSubmenu harness={harness} disabled={disabled} account={account} />}
          {planAvailable && (
            <DropdownMenuCheckboxItem checked={planMode} onCheckedChange={(on) => onPlanMode(Boolean(on))} disabled={disabled}>
              Plan mode
              <span className="ml-auto pl-4 text-xs text-muted-foreground">Shift+Tab</span>
            </DropdownMenuCheckboxItem>
          )}
        </DropdownMenuGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export interface AgentMenuProps {
  readonly agents: readonly AgentModel[];
  readonly selected: AgentModel | undefined;
  readonly catalog: ModelCatalog;
  readonly disabled: boolean;
  readonly onChoose: (agent: AgentModel) => void;
}

function agentModelLabel(agent: AgentModel, catalog: ModelCatalog): string {
  const models = catalog[agent.harness] ?? [];
  if (agent.model.trim() !== "") return modelLabel(agent.model, models);
  const fallback = defaultModel(agent, models, new Set());
  return fallback.model?.label ?? "Agent default";
}

export function AgentMenu({ agents, selected, catalog, disabled, onChoose }: AgentMenuProps) {
  const groups = useMemo(() => {
    const grouped = groupByHarness(agents);
    const first = grouped.filter((group) => group.harness === selected?.harness);
    return [...first, ...grouped.filter((group) => group.harness !== selected?.harness)];
  }, [agents, selected?.harness]);
  const label = selected ? selected.name : "No agents";
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        disabled={disabled || agents.length === 0}
        render={<Button variant="ghost" size="xs" className={TRIGGER} aria-label={selected ? `Agent: ${selected.name}` : "No agents"} />}
      >
        <TriggerLabel icon={<HarnessIcon harness={selected?.harness} size={14} />}>{label}</TriggerLabel>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" sideOffset={6} className="w-72">
        <DropdownMenuRadioGroup
          value={selected?.id ?? ""}
          onValueChange={(id) => {
            const agent = agents.find((candidate) => candidate.id === id);
            if (agent) onChoose(agent);
          }}
        >
          {groups.map((group, index) => (
            <DropdownMenuGroup key={group.harness}>
              {index > 0 && <DropdownMenuSeparator />}
              <DropdownMenuLabel>{groups.length === 1 ? "Agent" : harnessLabel(group.harness)}</DropdownMenuLabel>
              {group.rows.map((agent) => (
                <DropdownMenuRadioItem key={agent.id} value={agent.id} closeOnClick>
                  <span className="truncate">{agent.name}</span>
                  <span className="ml-auto pl-4 text-xs text-muted-foreground">{agentModelLabel(agent, catalog)}</span>
                </DropdownMenuRadioItem>
              ))}
            </DropdownMenuGroup>
          ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export interface SandboxPickerProps {
  readonly choices: readonly SandboxChoice[];
  readonly sandboxes: readonly SandboxDetail[];
  readonly value: string;
  readonly agent: AgentModel | undefined;
  readonly context: SandboxContext;
  readonly disabled: boolean;
  readonly onOpen: () => void;
  readonly onChoose: (sandboxId: string) => void;
}

const NEW_SANDBOX = "__new__";

function newSandboxDetail(agent: AgentModel | undefined, context: SandboxContext): string {
  if (context.customSpec) return "Custom spec · starts fresh";
  const size = sandboxSize(wantedSize(agent, context));
  return size ? `${size.emoji} ${size.label} · ${sandboxSizeText(size)} · starts fresh` : "Creates a persistent sandbox";
}

function choiceDetail(choice: SandboxChoice, label: string): string {
  if (choice.disabledReason) return choice.disabledReason;
  const parts = [
    choice.sizeLabel && !label.includes(choice.sizeLabel) ? choice.sizeLabel : "",
    choice.size ? sandboxSizeText(choice.size) : "",
    chatCountLabel(choice.sandbox.activeRunCount),
  ];
  return parts.filter((part) => part !== "").join(" · ");
}

export function SandboxPicker({ choices, sandboxes, value, agent, context, disabled, onOpen, onChoose }: SandboxPickerProps) {
  const picked = sandboxes.find((sandbox) => sandbox.id === value);
  const label = picked ? sandboxLabel(picked, sandboxes) : "New sandbox";
  return (
    <DropdownMenu onOpenChange={(open) => open && onOpen()}>
      <DropdownMenuTrigger disabled={disabled} render={<Button variant="ghost" size="xs" className={TRIGGER} aria-label={`Sandbox: ${label}`} />}>
        <TriggerLabel icon={picked ? <span aria-hidden="true" className="size-1.5 rounded-full bg-success" /> : <IconPlus aria-hidden="true" className="size-3.5" />}>{label}</TriggerLabel>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" sideOffset={6} className="w-80">
        <DropdownMenuRadioGroup value={value === "" ? NEW_SANDBOX : value} onValueChange={(id) => onChoose(id === NEW_SANDBOX ? "" : String(id))}>
          <DropdownMenuGroup>
            <DropdownMenuLabel>Run this session in</DropdownMenuLabel>
            <DropdownMenuRadioItem value={NEW_SANDBOX} closeOnClick>
              <span className="flex flex-col">
                <span>New sandbox</span>
                <span className="text-xs text-muted-foreground">{newSandboxDetail(agent, context)}</span>
              </span>
            </DropdownMenuRadioItem>
          </DropdownMenuGroup>
          {choices.length > 0 && (
            <DropdownMenuGroup>
              <DropdownMenuSeparator />
              <DropdownMenuLabel>Existing sandboxes</DropdownMenuLabel>
              {choices.map((choice) => {
                const text = sandboxLabel(choice.sandbox, sandboxes);
                return (
                  <DropdownMenuRadioItem key={choice.sandbox.id} value={choice.sandbox.id} disabled={choice.disabledReason !== undefined} closeOnClick>
                    <span aria-hidden="true">{choice.size?.emoji ?? <IconBox className="size-3.5" />}</span>
                    <span className="flex min-w-0 flex-col">
                      <span className="truncate">{text}</span>
                      <span className="text-xs text-muted-foreground">{choiceDetail(choice, text)}</span>
                    </span>
                    <span className="ml-auto pl-2 text-xs text-muted-foreground">{choice.stateLabel}</span>
                  </DropdownMenuRadioItem>
                );
              })}
            </DropdownMenuGroup>
          )}
        </DropdownMenuRadioGroup>
        <DropdownMenuSeparator />
        <p className="px-2 py-1 text-xs text-muted-foreground">{`Region ${context.regionCode || "unknown"}`}</p>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/** The start point while the branch picker is not offered. */
export function StartPointChip({ point, defaultBranch }: { point: StartPoint | null; defaultBranch: string }) {
  const title =
    point?.kind === "branch" ? `From branch ${point.branch}` : point?.kind === "pull-request" ? `From PR #${point.number}` : `From default branch ${defaultBranch}`.trim();
  return (
    <span data-slot="launch-start-point" title={title} className="flex items-center gap-1 text-xs text-muted-foreground">
      <IconGitBranch aria-hidden="true" className="size-3.5" />
      {startPointLabel(point, defaultBranch)}
    </span>
  );
}
