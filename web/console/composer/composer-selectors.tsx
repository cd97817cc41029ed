// The chips under the message box: mode, model (with its effort), effort and context.
import { IconListCheck } from "@tabler/icons-react";

import { ContextGauge } from "./ContextGauge.tsx";
import { PromptInputEffort } from "./EffortPicker.tsx";
import { PromptInputSelect } from "./PromptInputSelect.tsx";
import { SessionModelMenu } from "./SessionModelMenu.tsx";
import { PLAN_MODE_ID, SESSION_GROUP_ID } from "./composer-ids.ts";
import { ComposerTexts as T } from "./composer-texts.ts";
import { effortLevelsFor, modelSupportsEffort, type ModelOption } from "./model-options.ts";
import type { ComposerSelectorProps } from "./session-composer.tsx";


/** The levels the current model takes, the shown one and the recommended one. */
export function modelEffort(model: ModelOption | undefined, sessionLevels: readonly { id: string; label: string }[], effortId: string | undefined) {
  if (!model || !modelSupportsEffort(model)) return undefined;
  const levels = effortLevelsFor(model, sessionLevels);
  if (levels.length === 0) return undefined;
  const offered = (id: string | undefined) => (id && levels.some((level) => level.id === id) ? id : undefined);
  const value = offered(effortId) ?? offered(model.defaultEffort) ?? (levels[0] as { id: string }).id;
  return {
    levels: levels.map((level) => ({ value: level.id, label: level.label })),
    value,
    ...(offered(model.defaultEffort) ? { recommended: model.defaultEffort as string } : {}),
  };
}

export function ComposerSelectors(props: ComposerSelectorProps) {
  const modes = props.modeOptions ?? [];
  const models = props.modelOptions ?? [];
  const current = models.find((model) => model.id === props.modelId);
  const effort = props.onEffortChange ? modelEffort(current, props.effortOptions ?? [], props.effortId) : undefined;
  const modeLabel = modes.find((mode) => mode.id === props.modeId)?.label ?? "";
  return (
    <>
      {modes.length > 0 && props.modeId !== undefined && props.onModeChange ? (
        <PromptInputSelect
          options={modes.map((mode) => ({
            value: mode.id,
            label: mode.label,
            ...(mode.description ? { description: mode.description } : {}),
            ...(mode.id === PLAN_MODE_ID ? { icon: <IconListCheck aria-hidden="true" className="size-3.5" /> } : {}),
          }))}
          value={props.modeId}
          onValueChange={props.onModeChange}
          label={T.modeLabel}
          heading={T.modeLabel}
          note={T.modeNote}
          ariaLabel={T.modeAria(modeLabel)}
          disabled={!props.ready}
          {...(props.modeId === PLAN_MODE_ID ? { icon: <IconListCheck aria-hidden="true" className="size-3.5" /> } : {})}
          returnFocusTo={props.textarea}
        />
      ) : null}
      {models.length > 0 && props.modelId !== undefined && props.onModelChange ? (
        <SessionModelMenu
          options={models}
          value={props.modelId}
          onValueChange={props.onModelChange}
          {...(props.modelHarness ? { harness: props.modelHarness } : {})}
          disabled={props.disabled}
          {...(effort && props.onEffortChange
            ? {
                effort: { levels: effort.levels, ...(effort.recommended ? { recommended: effort.recommended } : {}) },
                effortId: effort.value,
                onEffortChange: (id: string) => void props.onEffortChange?.(id),
              }
            : {})}
          {...(props.handoffModelGroups
            ? {
                groupedOptions: props.handoffModelGroups,
                currentHarnessId: SESSION_GROUP_ID,
                onGroupedValueChange: (entry) => {
                  if (entry.harnessId === SESSION_GROUP_ID) props.onModelChange?.(entry.option.id);
                  else if (entry.harnessId) props.onHandoffModel?.(entry.harnessId, entry.option);
                },
              }
            : {})}
        />
      ) : null}
      {effort && props.onEffortChange ? (
        <PromptInputEffort
          levels={effort.levels}
          value={effort.value}
          {...(effort.recommended ? { recommended: effort.recommended } : {})}
          commit="release"
          onValueChange={(id) => props.onEffortChange?.(id)}
          disabled={props.disabled}
          returnFocusTo={props.textarea}
        />
      ) : null}
      {props.contextPercent !== undefined ? (
        <ContextGauge
          variant="icon"
          percent={props.contextPercent}
          {...(props.contextUsage ? { usage: props.contextUsage } : {})}
          {...(props.compacting ? { compacting: true } : {})}
          {...(current ? { model: current.label } : {})}
          {...(current?.contextWindowLabel ? { windowLabel: current.contextWindowLabel } : {})}
        />
      ) : null}
    </>
  );
}
