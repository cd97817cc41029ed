// The search palette over projects and the sessions of every project.
import { useMemo } from "react";
import { useNavigate } from "react-router";

import type { ProjectModel } from "../../api/models/page-records.ts";
import { Command, CommandGroup, CommandInput, CommandItem, CommandList, Dialog, DialogContent, DialogDescription, DialogTitle, useCommand } from "../../ui/index.ts";
import { ProjectAvatar } from "./ProjectAvatar.tsx";
import { matchingProjects, rankSessions, searchTokens } from "./quick-search.ts";
import { useAllRuns } from "./use-sidebar-queries.ts";
import { relativeTime, sessionPath, statusLine, TONE_CLASSES, toSessionRow } from "./session-row.ts";
import { StatusGlyph } from "./SessionRowView.tsx";

export interface QuickSearchProps {
  readonly open: boolean;
  readonly onOpenChange: (open: boolean) => void;
  readonly projects: readonly ProjectModel[];
  readonly now?: () => number;
}

function Results({ projects, onClose, now }: { projects: readonly ProjectModel[]; onClose: () => void; now: () => number }) {
  const { search } = useCommand();
  const navigate = useNavigate();
  const { runs, pending } = useAllRuns(projects, true);
  const tokens = searchTokens(search);
  const names = useMemo(() => new Map(projects.map((project) => [project.id, project.name])), [projects]);
  const rows = useMemo(() => runs.flatMap(({ project, runs: list }) => list.map((run) => toSessionRow(run, project.id))), [runs]);
  const sessions = rankSessions(rows, tokens);
  const projectHits = tokens.length === 0 ? [] : matchingProjects(projects, tokens);
  const go = (path: string) => {
    onClose();
    void navigate(path);
  };
  const nothing = sessions.length === 0 && projectHits.length === 0;
  const at = now();
  return (
    <CommandList>
      {nothing && pending && <p className="px-3 py-6 text-center text-sm text-muted-foreground">Looking…</p>}
      {nothing && !pending && tokens.length > 0 && (
        <p className="px-3 py-6 text-center text-sm text-muted-foreground">Nothing matches “{search.trim()}”.</p>
      )}
      {projectHits.length > 0 && (
        <CommandGroup heading="Projects">
          {projectHits.map((project) => (
            <CommandItem key={project.id} value={`project:${project.id}`} noConfirm onSelect={() => go(`/projects/${project.id}`)}>
              <ProjectAvatar project={project} size="small" />
              <span className="truncate">{project.name}</span>
            </CommandItem>
          ))}
        </CommandGroup>
      )}
      {sessions.length > 0 && (
        <CommandGroup heading={tokens.length === 0 ? "Recent" : "Sessions"}>
          {sessions.map(({ row }) => {
            const line = statusLine(row);
            return (
              <CommandItem key={row.runId} value={`run:${row.runId}`} noConfirm onSelect={() => go(sessionPath(row.projectId, row.runId))}>
                <StatusGlyph icon={line.icon} className={TONE_CLASSES[line.tone]} />
                <span className="sr-only">{line.label}</span>
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="truncate">{row.title}</span>
                  <span className="truncate text-xs text-muted-foreground">
                    {names.get(row.projectId) ?? ""} · {relativeTime(row.updatedAt, at)}
                  </span>
                </span>
              </CommandItem>
            );
          })}
        </CommandGroup>
      )}
    </CommandList>
  );
}

export function QuickSearch({ open, onOpenChange, projects, now = Date.now }: QuickSearchProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent showCloseButton={false} className="overflow-hidden p-0" data-quick-search="">
        <DialogTitle className="sr-only">Search</DialogTitle>
        <DialogDescription className="sr-only">Search projects and sessions.</DialogDescription>
        {open && (
          // Without the list's Ctrl+J/K/N/P moves: Ctrl+K is the projects shell's toggle, which closes the palette.
          <Command shouldFilter={false} vimBindings={false} onEscapeAtRoot={() => onOpenChange(false)}>
            <CommandInput placeholder="Search projects and sessions" aria-label="Search projects and sessions" />
            <Results projects={projects} onClose={() => onOpenChange(false)} now={now} />
          </Command>
        )}
      </DialogContent>
    </Dialog>
  );
}
