// The session's model chip: its models (and other agents' for a handoff) in a searchable list.
import { IconChevronDown } from "@tabler/icons-react";
import { useMemo } from "react";

import { HarnessIcon } from "./HarnessIcon.tsx";
import { EffortPopoverContent } from "./EffortPicker.tsx";
import type { EffortLevelChoice } from "./effort-slider-model.ts";
import {
  effortForPick,
  entryCount,
  groupedModelList,
  SEARCH_THRESHOLD,
  ungroupedModelList,
  type ModelListGroup,
  type ModelOption,
  type SessionModelEntry,
  type SessionModelGroup,
} from "./model-options.ts";
import {
  ModelSelectorContent,
  ModelSelectorEmpty,
  ModelSelectorFooter,
  ModelSelectorGroup,
  ModelSelectorItem,
  ModelSelectorList,
  ModelSelectorRoot,
  ModelSelectorSearch,
  ModelSelectorTexts,
  ModelSelectorTrigger,
} from "./ModelSelector.tsx";

export interface SessionModelEffort {
  readonly levels: readonly EffortLevelChoice[];
  readonly recommended?: string;
  /** The level follows the model on its own; a pick sets none. */
  readonly derived?: boolean;
}

export interface SessionModelMenuProps {
  readonly options: readonly ModelOption[];
  readonly value: string;
  readonly onValueChange: (modelId: string) => void;
  readonly harness?: string;
  readonly disabled?: boolean;
  readonly align?: "start" | "center" | "end";
  readonly ariaLabel?: string;
  readonly effort?: SessionModelEffort;
  readonly effortId?: string;
  readonly onEffortChange?: (effortId: string) => void;
  readonly groupedOptions?: readonly SessionModelGroup[];
  /** Harness by group id, for groups that do not name their own. */
  readonly harnesses?: Readonly<Record<string, string>>;
  readonly currentHarnessId?: string;
  readonly onGroupedValueChange?: (entry: SessionModelEntry) => void;
}

function withHarness(groups: readonly SessionModelGroup[], harnesses: Readonly<Record<string, string>> | undefined): SessionModelGroup[] {
  return groups.map((group) => {
    const harness = group.harness ?? harnesses?.[group.id];
    return harness ? { ...group, harness, entries: group.entries.map((entry) => (entry.harness ? entry : { ...entry, harness })) } : group;
  });
}

export function SessionModelMenu(props: SessionModelMenuProps) {
  const { options, value, harness, disabled, align = "start", ariaLabel = "Session model", effort, effortId, onEffortChange, groupedOptions, harnesses, currentHarnessId } = props;
  const grouped = groupedOptions !== undefined && groupedOptions.length > 0;
  const groups: ModelListGroup[] = useMemo(
    () => (grouped ? groupedModelList(withHarness(groupedOptions, harnesses), value, currentHarnessId) : [ungroupedModelList(options, value, harness)]),
    [grouped, groupedOptions, harnesses, value, currentHarnessId, options, harness],
  );
  const items = useMemo(() => groups.flatMap((group) => group.items), [groups]);
  const entries = useMemo(() => groups.flatMap((group) => group.entries), [groups]);
  const selectedId = grouped ? `${currentHarnessId ?? ""}:${value}` : value;
  const selected = items.find((item) => item.id === selectedId);
  const searchable = entryCount(groups) > SEARCH_THRESHOLD;
  const sessionLevels = (effort?.levels ?? []).map((level) => ({ id: level.value, label: level.label }));

  const choose = (id: string) => {
    const entry = entries.find((candidate) => candidate.id === id);
    if (!entry || entry.disabled || entry.current) return;
    const ofThisSession = !grouped || entry.harnessId === currentHarnessId;
    if (grouped && props.onGroupedValueChange) props.onGroupedValueChange(entry);
    else if (ofThisSession) props.onValueChange(entry.option.id);
    // Another agent's model leaves this session's effort alone.
    if (!ofThisSession || effort?.derived || !onEffortChange) return;
    const next = effortForPick(entry.option, effortId, sessionLevels);
    if (next !== undefined) onEffortChange(next);
  };

  const triggerName = selected?.name ?? "none";
  return (
    <ModelSelectorRoot models={items} value={selectedId} onValueChange={choose}>
      <ModelSelectorTrigger disabled={disabled} aria-label={`${ariaLabel}: ${triggerName}`}>
        {selected ? (
          <span className="flex min-w-0 items-center gap-1.5">
            <HarnessIcon harness={selected.icon} size={14} />
            <span className="truncate">{selected.title ?? selected.name}</span>
            {selected.qualifier && <span className="text-muted-foreground">{selected.qualifier}</span>}
          </span>
        ) : (
          <span>{ModelSelectorTexts.placeholder}</span>
        )}
        <IconChevronDown aria-hidden="true" className="size-3.5 opacity-60" />
      </ModelSelectorTrigger>
      <ModelSelectorContent side="top" align={align}>
        {searchable && <ModelSelectorSearch />}
        <ModelSelectorList>
          {groups.map((group) => (
            <ModelSelectorGroup
              key={group.id}
              items={group.items}
              reason={group.reason}
              heading={
                group.heading || group.icon ? (
                  <>
                    {group.icon && <HarnessIcon harness={group.icon} size={12} />}
                    {group.heading}
                  </>
                ) : undefined
              }
            >
              {group.items.map((item) => (
                <ModelSelectorItem key={item.id} item={item} />
              ))}
            </ModelSelectorGroup>
          ))}
          <ModelSelectorEmpty />
        </ModelSelectorList>
        <ModelSelectorFooter />
        {effort && effort.levels.length >= 2 && onEffortChange && (
          <div className="border-t border-border px-2 pt-2 pb-1">
            <EffortPopoverContent levels={effort.levels} value={effortId ?? ""} recommended={effort.recommended} commit="release" onValueChange={onEffortChange} />
          </div>
        )}
      </ModelSelectorContent>
    </ModelSelectorRoot>
  );
}
