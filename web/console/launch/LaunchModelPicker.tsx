// The launch model picker: search, the "Agents" toolbar, per-harness lists with older models
// folded, favourites, the AI-account view and the footer naming who would run the model.
import { IconArrowLeft, IconCheck, IconChevronDown, IconSearch, IconStar, IconStarFilled } from "@tabler/icons-react";
import { useEffect, useMemo, useState, type KeyboardEvent } from "react";

import type { CatalogModel, ModelCatalog } from "../../api/models/page-records.ts";
import { Button, cn, Kbd } from "../../ui/index.ts";
import { harnessLabel } from "../composer/harness-labels.ts";
import { HarnessIcon } from "../composer/HarnessIcon.tsx";
import { ModelSelectorContent, ModelSelectorList, ModelSelectorRoot, ModelSelectorTrigger, useModelSelector } from "../composer/ModelSelector.tsx";
import type { AiAccount } from "../session/provider-labels.ts";
import { accountListTexts } from "./launch-accounts.ts";
import { AccountRow, type AccountMenuProps } from "./LaunchPickers.tsx";
import {
  chosenKey,
  favoriteRows,
  FAVORITES_VIEW,
  firstHighlight,
  footerText,
  initialView,
  ModelPickerTexts,
  pickerSections,
  searchSections,
  toolbarEntries,
  type PickerRow,
  type PickerSection,
} from "./model-picker-rules.ts";
import { harnessAccountStatus, olderModelsLabel, type HarnessAccountStatus } from "./picker-rules.ts";

/** Who would run a model of a harness: the agent and the account it resolves to. */
export interface ModelRunner {
  readonly agentName: string;
  readonly configuredModel: string;
  readonly account: AiAccount | null;
}

export interface LaunchModelPickerProps {
  readonly harness: string;
  readonly catalog: ModelCatalog;
  readonly models: readonly CatalogModel[];
  /** The shown model of the selected harness. */
  readonly value: string;
  readonly overridden: boolean;
  readonly defaultId: string;
  readonly defaultLabel: string;
  readonly label: string;
  readonly runner: (harness: string, modelId: string) => ModelRunner | undefined;
  readonly accountsLoaded: boolean;
  readonly account: AccountMenuProps;
  readonly favorites: readonly string[];
  readonly onToggleFavorite: (key: string) => void;
  readonly open: boolean;
  readonly onOpenChange: (open: boolean) => void;
  readonly disabled: boolean;
  /** A "{harness}:{model id}" key. */
  readonly onChoose: (key: string) => void;
}

const STATUS_DOT: Record<HarnessAccountStatus["status"], string> = {
  ready: "bg-success",
  limited: "bg-warning",
  none: "border border-muted-foreground",
  unknown: "hidden",
};

function focusRow(root: HTMLElement | null, key: string): void {
  root?.querySelector<HTMLElement>(`[data-slot=model-selector-item][data-value="${CSS.escape(key)}"]`)?.focus();
}

export function LaunchModelPicker(props: LaunchModelPickerProps) {
  const { harness, catalog, models, value, overridden, defaultId, defaultLabel, runner, accountsLoaded, open, disabled } = props;
  const sections = useMemo(
    () =>
      pickerSections({
        catalog,
        harness,
        models,
        defaultId,
        defaultLabel,
        chosenId: value,
        overridden,
        configuredModel: (of) => runner(of, "")?.configuredModel,
        status: (of) => {
          const run = runner(of, "");
          return harnessAccountStatus({ hasAgent: run !== undefined, loaded: accountsLoaded, account: run?.account ?? null, now: Date.now() });
        },
      }),
    [catalog, harness, models, defaultId, defaultLabel, value, overridden, runner, accountsLoaded],
  );
  const chosen = chosenKey(sections, harness, value, overridden);
  return (
    <ModelSelectorRoot models={[]} value={chosen} onValueChange={props.onChoose} open={open && !disabled} onOpenChange={props.onOpenChange}>
      <ModelSelectorTrigger disabled={disabled} aria-label={`Model: ${props.label}`}>
        <span className="flex min-w-0 items-center gap-1.5" title="Model">
          <HarnessIcon harness={harness} size={14} />
          <span className="truncate">{props.label}</span>
        </span>
        <IconChevronDown aria-hidden="true" className="size-3.5 opacity-60" />
      </ModelSelectorTrigger>
      <ModelSelectorContent side="bottom" align="start" sideOffset={6} className="w-[28rem]">
        <PickerBody {...props} sections={sections} chosen={chosen} />
      </ModelSelectorContent>
    </ModelSelectorRoot>
  );
}

interface BodyProps extends LaunchModelPickerProps {
  readonly sections: readonly PickerSection[];
  readonly chosen: string;
}

function PickerBody(props: BodyProps) {
  const { sections, chosen, harness, favorites } = props;
  const { query, setQuery, highlighted, setHighlighted, popupRef, choose } = useModelSelector();
  // The content mounts afresh on every opening, so these start from the opening's view.
  const [view, setView] = useState(() => initialView(sections, favorites, chosen, harness));
  const [accounts, setAccounts] = useState(false);
  const [showOlder, setShowOlder] = useState(false);
  const [focusKey, setFocusKey] = useState("");

  useEffect(() => {
    if (focusKey === "") return;
    focusRow(popupRef.current, focusKey);
    setFocusKey("");
  }, [focusKey, popupRef]);

  const show = (next: string) => {
    setView(next);
    setAccounts(false);
    setShowOlder(false);
    setQuery("");
    const rows = next === FAVORITES_VIEW ? favoriteRows(sections, favorites) : (sections.find((section) => section.harness === next)?.rows ?? []);
    const first = firstHighlight(rows);
    setHighlighted(first || null);
    if (first) setFocusKey(first);
  };

  const allRows = sections.flatMap((section) => section.rows);
  const footerRow = allRows.find((row) => row.key === highlighted) ?? allRows.find((row) => row.key === chosen);
  const run = footerRow ? props.runner(footerRow.harness, footerRow.modelId) : undefined;
  const footer = footerText({ row: footerRow, harness, agentName: run?.agentName ?? "", accountName: run?.account?.name ?? "" });
  const rowProps = { chosen, favorites, onToggleFavorite: props.onToggleFavorite, onPick: choose };
  const searching = query.trim() !== "";
  const selectedSection = sections.find((section) => section.harness === harness);

  let body;
  if (accounts && selectedSection) {
    body = (
      <AccountsView
        harness={harness}
        account={props.account}
        onBack={() => setAccounts(false)}
        onChosen={() => {
          setAccounts(false);
          setView(harness);
        }}
      />
    );
  } else if (searching) {
    const found = searchSections(sections, query);
    body =
      found.length === 0 ? (
        <Empty text={ModelPickerTexts.noMatch} />
      ) : (
        found.map((section) => (
          <Section key={section.harness} section={section} onAccounts={section.harness === harness ? () => setAccounts(true) : undefined} account={props.account}>
            {section.rows.map((row) => (
              <Row key={row.key} row={row} {...rowProps} />
            ))}
          </Section>
        ))
      );
  } else if (view === FAVORITES_VIEW) {
    const rows = favoriteRows(sections, favorites);
    body =
      rows.length === 0 ? (
        <Empty text={ModelPickerTexts.noFavorites} />
      ) : (
        <div role="group" aria-label={ModelPickerTexts.favorites} className="py-0.5">
          <Heading>{ModelPickerTexts.favorites}</Heading>
          {rows.map((row) => (
            <Row key={row.key} row={row} {...rowProps} />
          ))}
        </div>
      );
  } else {
    const section = sections.find((entry) => entry.harness === view);
    const current = section?.rows.filter((row) => !section.older.has(row.key)) ?? [];
    const older = section?.rows.filter((row) => section.older.has(row.key)) ?? [];
    body = !section ? (
      <Empty text={ModelPickerTexts.noMatch} />
    ) : (
      <Section section={section} onAccounts={section.harness === harness ? () => setAccounts(true) : undefined} account={props.account}>
        {current.map((row) => (
          <Row key={row.key} row={row} {...rowProps} />
        ))}
        {older.length > 0 && (
          <button
            type="button"
            aria-expanded={showOlder}
            className="flex w-full items-center gap-1 px-2 py-1 text-xs text-muted-foreground hover:text-foreground"
            onClick={() => setShowOlder((on) => !on)}
          >
            <IconChevronDown aria-hidden="true" className={cn("size-3 transition-transform", !showOlder && "-rotate-90")} />
            {olderModelsLabel(older.length)}
          </button>
        )}
        {showOlder && older.map((row) => <Row key={row.key} row={row} {...rowProps} />)}
      </Section>
    );
  }

  return (
    <>
      <SearchField />
      <div className="flex min-h-0">
        <div role="toolbar" aria-label={ModelPickerTexts.toolbar} aria-orientation="vertical" className="flex flex-col gap-0.5 border-r border-border p-1">
          {toolbarEntries(sections).map((entry) => (
            <Button
              key={entry.view}
              variant="ghost"
              size="icon-xs"
              aria-label={entry.label}
              title={entry.label}
              aria-pressed={!searching && !accounts && view === entry.view}
              data-view={entry.view}
              className="relative aria-pressed:bg-accent"
              onClick={() => show(entry.view)}
            >
              {entry.view === FAVORITES_VIEW ? <IconStar aria-hidden="true" className="size-3.5" /> : <HarnessIcon harness={entry.view} size={14} />}
              {entry.status && (
                <span aria-hidden="true" data-status={entry.status} className={cn("absolute right-0.5 bottom-0.5 size-1.5 rounded-full", STATUS_DOT[entry.status])} />
              )}
            </Button>
          ))}
        </div>
        <ModelSelectorList className="min-w-0 flex-1 px-1">{body}</ModelSelectorList>
      </div>
      {footer !== "" && !accounts && (
        <div data-slot="model-picker-footer" className="truncate border-t border-border px-2 pt-1.5 text-xs text-muted-foreground">
          {footer}
        </div>
      )}
    </>
  );
}

function SearchField() {
  const { query, setQuery, popupRef } = useModelSelector();
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape" && query !== "") {
      // Clears the search; the popover stays open.
      event.preventDefault();
      event.stopPropagation();
      setQuery("");
      return;
    }
    if (event.key !== "ArrowDown") return;
    event.preventDefault();
    popupRef.current?.querySelector<HTMLElement>("[data-slot=model-selector-item]:not([data-disabled])")?.focus();
  };
  return (
    <div data-slot="model-selector-search" className="flex items-center gap-2 border-b border-border px-2 pb-1">
      <IconSearch aria-hidden="true" className="size-4 text-muted-foreground" />
      <input
        type="text"
        role="searchbox"
        aria-label={ModelPickerTexts.search}
        placeholder={ModelPickerTexts.search}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={onKeyDown}
        className="h-8 min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-muted-foreground"
      />
      {query === "" && <Kbd keys="mod+/" />}
    </div>
  );
}

function Empty({ text }: { text: string }) {
  return <div className="px-2 py-6 text-center text-sm text-muted-foreground">{text}</div>;
}

function Heading({ children }: { children: React.ReactNode }) {
  return <div className="flex items-center gap-1.5 px-2 pt-1.5 pb-0.5 text-xs font-medium text-muted-foreground">{children}</div>;
}

function Section({ section, onAccounts, account, children }: { section: PickerSection; onAccounts: (() => void) | undefined; account: AccountMenuProps; children: React.ReactNode }) {
  const offersAccounts = onAccounts !== undefined && section.harness !== "acp";
  return (
    <div role="group" aria-label={section.label} data-harness={section.harness} className="py-0.5">
      <Heading>
        <span>{section.label}</span>
        {section.status.text !== "" && <span data-slot="harness-account-status" className="truncate font-normal">{`· ${section.status.text}`}</span>}
        {offersAccounts && (
          <Button variant="ghost" size="xs" className="ml-auto h-5 px-1.5 text-xs" onClick={onAccounts}>
            {account.resolved === "" ? ModelPickerTexts.connect : ModelPickerTexts.change}
          </Button>
        )}
      </Heading>
      {children}
    </div>
  );
}

interface RowProps {
  readonly row: PickerRow;
  readonly chosen: string;
  readonly favorites: readonly string[];
  readonly onToggleFavorite: (key: string) => void;
  readonly onPick: (key: string) => void;
}

function Row({ row, chosen, favorites, onToggleFavorite, onPick }: RowProps) {
  const { highlighted, setHighlighted } = useModelSelector();
  const checked = row.key === chosen;
  const favorite = favorites.includes(row.key);
  const pick = () => {
    if (!row.disabled) onPick(row.key);
  };
  return (
    <div className="flex items-center gap-1">
      <div
        role="radio"
        aria-checked={checked}
        aria-disabled={row.disabled || undefined}
        aria-label={row.label}
        tabIndex={-1}
        data-slot="model-selector-item"
        data-value={row.key}
        data-disabled={row.disabled || undefined}
        data-highlighted={highlighted === row.key || undefined}
        onMouseEnter={() => setHighlighted(row.key)}
        onFocus={() => setHighlighted(row.key)}
        onClick={pick}
        onKeyDown={(event) => {
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          pick();
        }}
        className={cn(
          "flex min-w-0 flex-1 cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none select-none data-[highlighted]:bg-popup-highlight",
          row.disabled && "opacity-50",
        )}
      >
        <HarnessIcon harness={row.harness} size={14} className="shrink-0 text-muted-foreground" />
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="flex items-center gap-1.5">
            <span className="truncate">{row.label}</span>
            {row.badge !== "" ? (
              <span className="text-xs text-primary">{row.badge}</span>
            ) : (
              row.isDefault && <span className="text-xs text-muted-foreground">Default</span>
            )}
          </span>
          {(row.reason || row.description) && <span className="truncate text-xs text-muted-foreground">{row.reason || row.description}</span>}
        </span>
        <IconCheck aria-hidden="true" className={cn("size-4 shrink-0", !checked && "invisible")} />
      </div>
      {!row.disabled && (
        <button
          type="button"
          aria-pressed={favorite}
          aria-label={favorite ? `Remove ${row.label} from favorites` : `Add ${row.label} to favorites`}
          className="rounded p-1 text-muted-foreground hover:bg-accent"
          onClick={() => onToggleFavorite(row.key)}
        >
          {favorite ? <IconStarFilled aria-hidden="true" className="size-3.5 text-primary" /> : <IconStar aria-hidden="true" className="size-3.5" />}
        </button>
      )}
    </div>
  );
}

function AccountsView({ harness, account, onBack, onChosen }: { harness: string; account: AccountMenuProps; onBack: () => void; onChosen: () => void }) {
  const { defaultHint, groups } = accountListTexts(harness, account);
  const chooseAccount = (id: string) => {
    account.onChoose(id);
    onChosen();
  };
  const option = (id: string, checked: boolean, enabled: boolean, content: React.ReactNode) => (
    <div
      key={id || "default"}
      role="radio"
      aria-checked={checked}
      aria-disabled={!enabled || undefined}
      tabIndex={-1}
      data-slot="model-selector-item"
      data-value={`account:${id}`}
      data-disabled={!enabled || undefined}
      onClick={() => enabled && chooseAccount(id)}
      onKeyDown={(event) => {
        if (event.key !== "Enter" && event.key !== " ") return;
        event.preventDefault();
        if (enabled) chooseAccount(id);
      }}
      className={cn("flex cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none select-none hover:bg-popup-highlight focus:bg-popup-highlight", !enabled && "opacity-50")}
    >
      <span className="min-w-0 flex-1">{content}</span>
      <IconCheck aria-hidden="true" className={cn("size-4 shrink-0", !checked && "invisible")} />
    </div>
  );
  return (
    <div role="radiogroup" aria-label={`AI account for ${harnessLabel(harness)}`} data-slot="model-picker-accounts">
      <Heading>{`AI account for ${harnessLabel(harness)}`}</Heading>
      {option(
        "",
        account.choice === "",
        account.effectiveDefault !== "",
        <span className="flex flex-col">
          <span>Project default</span>
          <span className="text-xs text-muted-foreground">{defaultHint}</span>
        </span>,
      )}
      {groups.map(({ heading, rows }) => (
        <div key={heading} role="group" aria-label={heading}>
          <Heading>{heading}</Heading>
          {rows.map((entry) => option(entry.id, account.choice === entry.id, true, <AccountRow account={entry} />))}
        </div>
      ))}
      {account.sections.notAdded.length > 0 && (
        <div role="group" aria-label="Not added to this project">
          <Heading>Not added to this project</Heading>
          {account.sections.notAdded.map((entry) =>
            entry.ownerScope === "organization" && account.mayManage ? (
              <button
                key={entry.id}
                type="button"
                aria-label={`Add ${entry.name} to this project`}
                aria-busy={account.attaching === entry.id || undefined}
                disabled={account.attaching !== ""}
                onClick={() => account.onAttach(entry.id)}
                className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-popup-highlight"
              >
                <span className="min-w-0 flex-1">
                  <AccountRow account={entry} />
                </span>
                <span className="text-xs text-muted-foreground">{account.attaching === entry.id ? "Adding…" : `Add ${entry.name} to this project`}</span>
              </button>
            ) : (
              <div key={entry.id} aria-disabled="true" className="px-2 py-1.5 text-sm opacity-60">
                <AccountRow account={entry} />
              </div>
            ),
          )}
        </div>
      )}
      <Button variant="ghost" size="xs" className="mt-1 gap-1" onClick={onBack}>
        <IconArrowLeft aria-hidden="true" className="size-3.5" />
        {ModelPickerTexts.back}
      </Button>
    </div>
  );
}
