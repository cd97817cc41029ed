// The message box of an open session: slash commands, prompt recall, mode cycling, stop and
// interrupt keys, and the send button's mode, around the prompt-input primitive.
import { useMemo, useState, type ReactNode } from "react";

import type { SlashCommand } from "../chat/acp-state.ts";
import { commandName, completionText, matchCommands, slashQuery } from "../transcript/slash-command-matcher.ts";
import { useKeyboardShortcuts, type ShortcutEntry } from "../../ui/hooks/use-keyboard-shortcuts.ts";
import { platformWords } from "../../frame/platform-words.ts";
import { keyboardPlatform } from "../../ui/lib/hotkeys.ts";
import { Spinner } from "../../ui/components/spinner.tsx";
import { cn } from "../../ui/lib/cn.ts";
import { isApplePlatform, platformText } from "./composer-state.ts";
import { PLAN_MODE_ID } from "./composer-ids.ts";
import { ComposerTexts as T } from "./composer-texts.ts";
import { ComposerMenu, ComposerMenuItem } from "./composer-menu.tsx";
import {
  isCoarsePointer,
  lineBounds,
  PromptInput,
  PromptInputActions,
  PromptInputBody,
  PromptInputSubmit,
  PromptInputTextarea,
  PromptInputTools,
  usePromptInput,
  type PromptInputMessage,
} from "./prompt-input.tsx";
import { submitLabels, submitMode } from "./submit-mode.ts";
import { ComposerSelectors } from "./composer-selectors.tsx";
import type { ModelOption, SessionModelGroup } from "./model-options.ts";
import type { UsageFiguresInput } from "./usage-meters.ts";


export interface ComposerOption {
  readonly id: string;
  readonly label: string;
  readonly description?: string;
}

/** The mode, model, effort and context choices the chips show. */
export interface SelectorChoices {
  readonly modeOptions?: readonly ComposerOption[];
  readonly modeId?: string;
  readonly onModeChange?: (id: string) => void;
  readonly modelOptions?: readonly ModelOption[];
  readonly modelId?: string;
  readonly onModelChange?: (id: string) => void;
  readonly modelHarness?: string;
  readonly modelGroup?: string;
  readonly handoffModelGroups?: readonly SessionModelGroup[];
  readonly onHandoffModel?: (agentId: string, model: ModelOption) => void;
  readonly effortOptions?: readonly ComposerOption[];
  readonly effortId?: string;
  readonly onEffortChange?: (id: string) => boolean | void;
  readonly contextPercent?: number;
  readonly contextUsage?: UsageFiguresInput;
  readonly compacting?: boolean;
}

/** What the selector chips are given; the chips themselves come from the selectors' module. */
export interface ComposerSelectorProps extends SelectorChoices {
  readonly ready: boolean;
  readonly disabled: boolean;
  readonly focusTextarea: () => void;
  readonly textarea: () => HTMLElement | null;
}

export interface SessionComposerProps extends SelectorChoices {
  readonly draft: string;
  readonly busy?: boolean;
  readonly ready?: boolean;
  readonly canQueue?: boolean;
  readonly queueSlot?: ReactNode;
  readonly placeholder?: string;
  readonly configurationError?: string;
  readonly availabilityMessage?: string;
  readonly availabilityBusy?: boolean;
  readonly commandOptions?: readonly SlashCommand[];
  /** Answers whether the command ran here. */
  readonly onRunCommand?: (command: SlashCommand) => boolean;
  readonly queueLabel?: string;
  readonly onDraftChange?: (text: string) => void;
  readonly onSubmit?: (text: string) => void | Promise<unknown>;
  readonly onInterruptAndSend?: (text: string) => void | Promise<unknown>;
  readonly onCancelTurn?: () => void;
  readonly stopPending?: boolean;
  readonly promptHistory?: readonly string[];
  readonly onSearchFiles?: (query: string) => Promise<readonly string[]>;
  readonly attachmentsEnabled?: boolean;
  /** Draws the mode, model, effort and context chips in place of the standard ones. */
  readonly renderSelectors?: (props: ComposerSelectorProps) => ReactNode;
  readonly textareaRef?: (element: HTMLTextAreaElement | null) => void;
  readonly platform?: string;
  readonly coarsePointer?: boolean;
}

export function defaultPlaceholder(hasCommands: boolean, coarse: boolean): string {
  if (hasCommands) return coarse ? T.defaultCommandsCoarse : T.defaultCommands;
  return coarse ? T.defaultPlainCoarse : T.defaultPlain;
}

interface HistoryBrowse {
  readonly index: number;
  readonly kept: string;
  readonly shown: string;
}

export function SessionComposer(props: SessionComposerProps) {
  const {
    draft,
    busy = false,
    ready = false,
    canQueue = true,
    queueLabel: queueLabelProp = T.queue,
    commandOptions = [],
    stopPending = false,
    platform = globalThis.navigator?.platform ?? "",
    coarsePointer = isCoarsePointer(),
  } = props;
  const apple = isApplePlatform(platform);
  const hasText = draft.trim() !== "";
  const canType = ready || canQueue;
  const canSend = hasText && canType;
  const status = busy || (!ready && canQueue) ? "streaming" : "ready";
  const stopAvailable = busy && ready;
  const mode = submitMode({ busy, ready, canQueue, canSubmit: canSend, attachmentPending: false, attachmentSendQueued: false, hasSubmitLabel: false });
  const labels = submitLabels(mode, queueLabelProp);
  const placeholder = platformText(props.placeholder ?? defaultPlaceholder(commandOptions.length > 0, coarsePointer), apple);
  const modKey = platformWords(apple ? "mac" : "other").sendNowKeys;
  const queueTooltip = `${labels.queueLabel} (↵)${stopAvailable ? ` · ${T.interruptAndSend} (${modKey})` : ""}`;
  const planActive = props.modeId === PLAN_MODE_ID;

  const submitText = (message: PromptInputMessage) => props.onSubmit?.(message.text);

  return (
    <div className="flex w-full flex-col gap-2" data-composer="">
      {props.configurationError ? (
        <div role="alert" className="text-sm text-destructive">
          {props.configurationError}
        </div>
      ) : props.availabilityMessage ? (
        <div role="status" className="flex items-center gap-2 text-sm text-muted-foreground">
          {props.availabilityBusy ? <Spinner size="sm" /> : null}
          {props.availabilityMessage}
        </div>
      ) : null}
      {props.queueSlot}
      <PromptInput
        value={draft}
        onValueChange={(text) => props.onDraftChange?.(text)}
        onSubmit={submitText}
        onStop={stopAvailable ? () => (stopPending ? undefined : props.onCancelTurn?.()) : undefined}
        status={status}
        disabled={!canType}
        canSubmit={canSend}
        retainText
        coarsePointer={coarsePointer}
        layout="expanded"
        data-plan-mode={planActive}
      >
        <ComposerBody {...props} apple={apple} coarse={coarsePointer} placeholder={placeholder} canType={canType} />
        <PromptInputActions>
          <PromptInputTools>
            <Selectors {...props} render={props.renderSelectors ?? ComposerSelectors} />
          </PromptInputTools>
          <PromptInputSubmit
            label={labels.sendLabel}
            queueLabel={labels.queueLabel}
            stopLabel={stopPending ? T.stoppingTurn : T.stopTurn}
            stopPending={stopPending}
            queueTooltip={queueTooltip}
            alternatives={
              stopAvailable
                ? [{ label: T.interruptAndSend, disabled: !canSend, onSelect: () => void props.onInterruptAndSend?.(draft.trim()) }]
                : []
            }
          />
        </PromptInputActions>
      </PromptInput>
    </div>
  );
}

function Selectors({ render, ...props }: SessionComposerProps & { readonly render: NonNullable<SessionComposerProps["renderSelectors"]> }) {
  const input = usePromptInput("SessionComposer");
  const ready = props.ready ?? false;
  const optional = Object.fromEntries(
    (
      [
        "modeOptions", "modeId", "onModeChange", "modelOptions", "modelId", "onModelChange", "modelHarness", "modelGroup",
        "handoffModelGroups", "onHandoffModel", "effortOptions", "effortId", "onEffortChange", "contextPercent", "contextUsage", "compacting",
      ] as const
    ).flatMap((name) => (props[name] === undefined ? [] : [[name, props[name]]])),
  ) as Partial<ComposerSelectorProps>;
  return <>{render({ ...optional, ready, disabled: input.disabled, focusTextarea: input.focus, textarea: () => input.textareaRef.current })}</>;
}

interface ComposerBodyProps extends SessionComposerProps {
  readonly apple: boolean;
  readonly coarse: boolean;
  readonly placeholder: string;
  readonly canType: boolean;
}

/** The text area and its menus; inside the form so the keys can reach its context. */
function ComposerBody(props: ComposerBodyProps) {
  const input = usePromptInput("SessionComposer");
  const { commandOptions = [], promptHistory = [], busy = false, ready = false, stopPending = false } = props;
  const draft = input.text;
  const query = slashQuery(draft);
  const [dismissedQuery, setDismissedQuery] = useState<string | null>(null);
  const [active, setActive] = useState(0);
  const [browse, setBrowse] = useState<HistoryBrowse | null>(null);
  const platform = keyboardPlatform(props.apple ? "Mac" : "Linux");
  const refCallback = props.textareaRef;

  const matches = useMemo(() => (query === undefined ? [] : matchCommands(commandOptions, query)), [commandOptions, query]);
  const menuOpen = commandOptions.length > 0 && props.canType && query !== undefined && dismissedQuery !== query;
  const activeIndex = matches.length === 0 ? 0 : Math.min(active, matches.length - 1);
  // A recalled text that the user edited ends browsing.
  const browsing = browse !== null && browse.shown === draft ? browse : null;

  const setDraft = (text: string) => input.setText(text);
  const pick = (command: SlashCommand, viaEnter: boolean) => {
    const exact = viaEnter && !command.inputHint && commandName(command).toLowerCase() === query;
    if (exact) {
      if (props.onRunCommand?.(command)) setDraft("");
      else input.submit();
      return;
    }
    setDismissedQuery(query ?? null);
    if (props.onRunCommand?.(command)) {
      setDraft("");
      return;
    }
    setDraft(completionText(command));
    input.focus();
  };

  const recall = (index: number, kept: string) => {
    const text = promptHistory[index] as string;
    setBrowse({ index, kept, shown: text });
    setDraft(text);
  };

  const caret = input.caret;
  const { onFirstLine, onLastLine } = lineBounds(draft, Math.min(caret, draft.length));
  const canRecallOlder =
    promptHistory.length > 0 &&
    (browsing ? onFirstLine && browsing.index < promptHistory.length - 1 : draft === "" || caret === 0);
  const canRecallNewer = browsing !== null && onLastLine;
  const modes = props.modeOptions ?? [];
  const modeChipShows = modes.length > 0 && props.modeId !== undefined && props.onModeChange !== undefined;
  const typing = { allowWhileTyping: true } as const;

  const entries: ShortcutEntry[] = [
    // The slash menu first.
    {
      spec: { code: "ArrowDown", ...typing },
      enabled: menuOpen && matches.length > 0,
      handler: () => setActive((activeIndex + 1) % matches.length),
    },
    {
      spec: { code: "ArrowUp", ...typing },
      enabled: menuOpen && matches.length > 0,
      handler: () => setActive((activeIndex - 1 + matches.length) % matches.length),
    },
    { spec: { code: "Tab", ...typing }, enabled: menuOpen && matches.length > 0, handler: () => pick(matches[activeIndex] as SlashCommand, false) },
    { spec: { code: "Enter", ...typing }, enabled: menuOpen && matches.length > 0, handler: () => pick(matches[activeIndex] as SlashCommand, true) },
    { spec: { code: "Escape", ...typing }, enabled: menuOpen, handler: () => setDismissedQuery(query ?? null) },
    // Then prompt recall.
    {
      spec: { code: "ArrowUp", ...typing },
      enabled: canRecallOlder,
      handler: () => recall(browsing ? browsing.index + 1 : 0, browsing ? browsing.kept : draft),
    },
    {
      spec: { code: "ArrowDown", ...typing },
      enabled: canRecallNewer,
      handler: () => {
        if (!browsing) return;
        if (browsing.index === 0) {
          setBrowse(null);
          setDraft(browsing.kept);
        } else recall(browsing.index - 1, browsing.kept);
      },
    },
    // Then the composer's own keys.
    {
      spec: { code: "Tab", shift: true, ...typing },
      enabled: modeChipShows && modes.length >= 2,
      handler: () => {
        const at = modes.findIndex((mode) => mode.id === props.modeId);
        props.onModeChange?.((modes[(at + 1) % modes.length] as { id: string }).id);
      },
    },
    {
      // While a turn runs, Escape over a typed draft keeps both the draft and the turn.
      spec: { code: "Escape", ...typing },
      enabled: busy,
      handler: () => {
        if (ready && draft.trim() === "" && !stopPending) props.onCancelTurn?.();
      },
    },
    ...(["Enter", "NumpadEnter"] as const).map<ShortcutEntry>((code) => ({
      spec: { code, mod: true, ...typing },
      enabled: busy,
      handler: () => {
        if (draft.trim() !== "" && props.canType) void props.onInterruptAndSend?.(draft.trim());
      },
    })),
  ];
  useKeyboardShortcuts(entries, platform, input.textareaRef);

  return (
    <PromptInputBody className="relative">
      {menuOpen ? (
        <ComposerMenu label={T.commandsList} align="start" coarse={props.coarse}>
          {matches.length === 0 ? (
            <div className="px-2 py-1.5 text-sm text-muted-foreground">{T.noCommands}</div>
          ) : (
            matches.map((command, index) => (
              <ComposerMenuItem
                key={`${command.name}:${index}`}
                active={index === activeIndex}
                coarse={props.coarse}
                onHover={() => setActive(index)}
                onSelect={() => pick(command, false)}
                {...(command.inputHint ? { title: command.inputHint, description: command.inputHint } : {})}
              >
                <span className="font-mono">/{commandName(command)}</span>
                <span className="truncate text-muted-foreground">{command.description || T.agentCommand}</span>
                {index === activeIndex ? <span aria-hidden="true">↵</span> : null}
              </ComposerMenuItem>
            ))
          )}
        </ComposerMenu>
      ) : null}
      <div ref={(element) => refCallback?.(element?.querySelector("textarea") ?? null)} className={cn(props.coarse && "text-base")}>
        <PromptInputTextarea placeholder={props.placeholder} />
      </div>
    </PromptInputBody>
  );
}
