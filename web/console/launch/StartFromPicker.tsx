// "Start from": the branch or open pull request a session's own branch is made from.
import { IconGitBranch, IconGitPullRequest, IconGitPullRequestDraft } from "@tabler/icons-react";
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";

import { Button, Popover, PopoverContent, PopoverTrigger } from "../../ui/index.ts";
import type { LaunchRepository } from "./launch-rules.ts";
import { StartFromSource, StartFromTexts, type StartFromClient } from "./start-from-source.ts";

export type StartPoint = { readonly kind: "branch"; readonly branch: string } | { readonly kind: "pull-request"; readonly number: number; readonly title: string };

export function startPointLabel(point: StartPoint | null, defaultBranch: string): string {
  if (point?.kind === "pull-request") return `#${point.number}`;
  if (point?.kind === "branch") return point.branch;
  return defaultBranch || "Default branch";
}

export function startPointFooter(point: StartPoint | null, defaultBranch: string): string {
  if (point?.kind === "pull-request") return `The session gets its own branch, made from PR #${point.number}`;
  if (point?.kind === "branch") return `The session gets its own branch, made from ${point.branch}`;
  return defaultBranch ? `The session gets its own branch, made from ${defaultBranch} (default)` : "The session gets its own branch, made from the default branch";
}

function Row({ chosen, onPick, children }: { chosen?: boolean; onPick: () => void; children: React.ReactNode }) {
  return (
    <button type="button" role="option" aria-selected={chosen ?? false} onClick={onPick} className="flex w-full items-center gap-2 rounded px-2 py-1 text-start text-xs hover:bg-accent">
      {children}
      {chosen && <span className="ml-auto">✓</span>}
    </button>
  );
}

export interface StartFromPickerProps {
  readonly repository: LaunchRepository;
  readonly value: StartPoint | null;
  readonly disabled: boolean;
  readonly client: StartFromClient;
  readonly onChange: (point: StartPoint | null) => void;
}

export function StartFromPicker({ repository, value, disabled, client, onChange }: StartFromPickerProps) {
  const source = useMemo(() => new StartFromSource(client), [client]);
  const state = useSyncExternalStore(source.subscribe.bind(source), () => source.state);
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  useEffect(() => () => source.close(), [source]);

  const needle = search.trim().toLowerCase();
  const branches = state.branches.status === "ready" ? state.branches.items : [];
  const pulls = (state.pulls.status === "ready" ? state.pulls.items : []).filter(
    (pull) => needle === "" || [String(pull.number), pull.title, pull.author, pull.headRef].some((text) => text.toLowerCase().includes(needle)),
  );
  const pinned = branches.find((branch) => branch.isDefault)?.name ?? (needle === "" ? repository.defaultBranch : "");
  const heads = new Set(pulls.map((pull) => pull.headRef));
  const listed = branches.filter((branch) => branch.name !== pinned && (!heads.has(branch.name) || (value?.kind === "branch" && value.branch === branch.name)));
  const githubRequired = (state.branches.status === "error" && state.branches.githubRequired) || (state.pulls.status === "error" && state.pulls.githubRequired);
  const settled = state.branches.status === "ready" && state.pulls.status === "ready";
  const label = startPointLabel(value, repository.defaultBranch);
  const pick = (point: StartPoint | null) => {
    onChange(point);
    setOpen(false);
  };

  return (
    <Popover
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (next) source.open(repository.id);
        else {
          source.close();
          setSearch("");
        }
      }}
    >
      <PopoverTrigger
        disabled={disabled}
        render={<Button variant="ghost" size="xs" className="h-7 max-w-56 gap-1 px-2 text-xs text-muted-foreground" aria-label={`Start from: ${label}`} title={value?.kind === "pull-request" ? value.title : undefined} />}
      >
        {value?.kind === "pull-request" ? <IconGitPullRequest aria-hidden="true" className="size-3.5" /> : <IconGitBranch aria-hidden="true" className="size-3.5" />}
        <span className="truncate">{label}</span>
      </PopoverTrigger>
      <PopoverContent side="bottom" align="start" sideOffset={6} className="w-80 p-1">
        <input
          aria-label="Search branches and pull requests"
          value={search}
          onChange={(event) => {
            setSearch(event.target.value);
            source.setSearch(event.target.value);
          }}
          className="mb-1 w-full rounded border border-input bg-transparent px-2 py-1 text-xs outline-none"
        />
        <div role="listbox" aria-label="Start from" className="max-h-72 overflow-y-auto">
          {githubRequired ? (
            <p className="px-2 py-1.5 text-xs text-muted-foreground">{StartFromTexts.githubRequired}</p>
          ) : (
            <>
              {value && needle === "" && <Row onPick={() => pick(null)}>Default branch</Row>}
              {pinned && (
                <Row chosen={value === null} onPick={() => pick(null)}>
                  <IconGitBranch aria-hidden="true" className="size-3.5" />
                  {pinned}
                  <span className="text-muted-foreground">Default</span>
                </Row>
              )}
              <p className="px-2 pt-1.5 text-[0.6875rem] text-muted-foreground">Pull requests</p>
              {state.pulls.status === "loading" && <p className="px-2 py-1 text-xs text-muted-foreground">{StartFromTexts.loadingPulls}</p>}
              {state.pulls.status === "error" && (
                <p className="flex items-center gap-2 px-2 py-1 text-xs text-muted-foreground">
                  {StartFromTexts.pullsFailed}
                  <Button variant="outline" size="xs" onClick={() => source.retry("pulls")}>{StartFromTexts.tryAgain}</Button>
                </p>
              )}
              {pulls.map((pull) => (
                <Row key={pull.number} chosen={value?.kind === "pull-request" && value.number === pull.number} onPick={() => pick({ kind: "pull-request", number: pull.number, title: pull.title })}>
                  {pull.draft ? <IconGitPullRequestDraft aria-hidden="true" className="size-3.5" /> : <IconGitPullRequest aria-hidden="true" className="size-3.5" />}
                  <span className="flex min-w-0 flex-col">
                    <span className="truncate">{pull.title}</span>
                    <span className="text-muted-foreground">{[`#${pull.number}`, pull.draft ? "Draft" : "", pull.author].filter((part) => part !== "").join(" · ")}</span>
                  </span>
                </Row>
              ))}
              {state.pulls.status === "ready" && state.pulls.nextPageToken !== "" && <Row onPick={() => source.loadMore("pulls")}>Load more pull requests</Row>}
              <p className="px-2 pt-1.5 text-[0.6875rem] text-muted-foreground">Branches</p>
              {state.branches.status === "loading" && <p className="px-2 py-1 text-xs text-muted-foreground">{StartFromTexts.loadingBranches}</p>}
              {state.branches.status === "error" && (
                <p className="flex items-center gap-2 px-2 py-1 text-xs text-muted-foreground">
                  {StartFromTexts.branchesFailed}
                  <Button variant="outline" size="xs" onClick={() => source.retry("branches")}>{StartFromTexts.tryAgain}</Button>
                </p>
              )}
              {listed.map((branch) => (
                <Row key={branch.name} chosen={value?.kind === "branch" && value.branch === branch.name} onPick={() => pick({ kind: "branch", branch: branch.name })}>
                  <IconGitBranch aria-hidden="true" className="size-3.5" />
                  {branch.name}
                </Row>
              ))}
              {state.branches.status === "ready" && state.branches.nextPageToken !== "" && <Row onPick={() => source.loadMore("branches")}>Load more branches</Row>}
              {settled && !pinned && listed.length === 0 && pulls.length === 0 && (
                <p className="px-2 py-1.5 text-xs text-muted-foreground">{needle === "" ? "No branches or pull requests" : "No matching branches or pull requests"}</p>
              )}
            </>
          )}
        </div>
        <p className="border-t border-border px-2 pt-1.5 text-xs text-muted-foreground">{startPointFooter(value, repository.defaultBranch)}</p>
      </PopoverContent>
    </Popover>
  );
}
