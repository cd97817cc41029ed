// "Filter and arrange sessions": scope, grouping, order and the statuses shown.
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "../../ui/index.ts";
import { SidebarIcon } from "./icons.tsx";
import { GROUP_LABELS } from "./session-row.ts";
import {
  DEFAULT_VIEW_PREFS,
  GROUP_BY_LABELS,
  SCOPE_LABELS,
  SHOWN_STATUS_CHOICES,
  shownSummary,
  SORT_BY_LABELS,
  viewPrefsChanged,
  type GroupBy,
  type SessionScope,
  type SessionViewPrefs,
  type SortBy,
} from "./session-view-prefs.ts";
import { ALL_GROUPS } from "./session-view-prefs.ts";

export interface ViewMenuProps {
  readonly prefs: SessionViewPrefs;
  readonly scope: SessionScope;
  readonly onPrefs: (prefs: SessionViewPrefs) => void;
  readonly onScope: (scope: SessionScope) => void;
  /** Present when folders are available. */
  readonly onNewFolder?: () => void;
}

function Choices<T extends string>({ title, current, labels, onChoose }: { title: string; current: T; labels: Readonly<Record<T, string>>; onChoose: (value: T) => void }) {
  return (
    <DropdownMenuSub>
      <DropdownMenuSubTrigger>
        {title}
        <span className="ml-auto pl-4 text-xs text-muted-foreground">{labels[current]}</span>
      </DropdownMenuSubTrigger>
      <DropdownMenuSubContent>
        <DropdownMenuRadioGroup value={current} onValueChange={(value) => onChoose(value as T)}>
          {(Object.keys(labels) as T[]).map((value) => (
            <DropdownMenuRadioItem key={value} value={value}>
              {labels[value]}
            </DropdownMenuRadioItem>
          ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuSubContent>
    </DropdownMenuSub>
  );
}

export function ViewMenu({ prefs, scope, onPrefs, onScope, onNewFolder }: ViewMenuProps) {
  const changed = viewPrefsChanged(prefs);
  const summary = shownSummary(prefs.groups, GROUP_LABELS);
  const toggleGroup = (group: (typeof SHOWN_STATUS_CHOICES)[number], on: boolean) => {
    const next = new Set(prefs.groups);
    if (on) next.add(group);
    else next.delete(group);
    onPrefs({ ...prefs, groups: ALL_GROUPS.filter((member) => next.has(member)) });
  };
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        aria-label={`Filter and arrange sessions${changed ? ", filters on" : ""}`}
        className="relative inline-flex size-6 items-center justify-center rounded-md text-muted-foreground outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring"
      >
        <SidebarIcon name="filter" className="size-4" />
        {changed && <span data-filters-on="" className="absolute top-0.5 right-0.5 size-1.5 rounded-full bg-primary" />}
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-56">
        <Choices title="Started by" current={scope} labels={SCOPE_LABELS} onChoose={onScope} />
        <Choices<GroupBy> title="Group by" current={prefs.groupBy} labels={GROUP_BY_LABELS} onChoose={(groupBy) => onPrefs({ ...prefs, groupBy })} />
        <Choices<SortBy> title="Sort by" current={prefs.sortBy} labels={SORT_BY_LABELS} onChoose={(sortBy) => onPrefs({ ...prefs, sortBy })} />
        <DropdownMenuSub>
          <DropdownMenuSubTrigger>
            Show
            {summary !== "" && <span className="ml-auto pl-4 text-xs text-muted-foreground">{summary}</span>}
          </DropdownMenuSubTrigger>
          <DropdownMenuSubContent>
            {SHOWN_STATUS_CHOICES.map((group) => (
              <DropdownMenuCheckboxItem key={group} checked={prefs.groups.includes(group)} onCheckedChange={(on) => toggleGroup(group, on)}>
                {GROUP_LABELS[group]}
              </DropdownMenuCheckboxItem>
            ))}
          </DropdownMenuSubContent>
        </DropdownMenuSub>
        <DropdownMenuSeparator />
        {onNewFolder && <DropdownMenuItem onClick={onNewFolder}>New folder…</DropdownMenuItem>}
        <DropdownMenuItem disabled={!changed} onClick={() => onPrefs(DEFAULT_VIEW_PREFS)}>
          Reset to defaults
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
