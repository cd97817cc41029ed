// The organisation and project selector at the top of the sidebar.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useNavigate } from "react-router";

import type { OrganizationModel, ProjectModel } from "../../api/models/page-records.ts";
import { Command, CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList, Popover, PopoverContent, PopoverTrigger, Spinner, useCommand } from "../../ui/index.ts";
import { SidebarIcon } from "./icons.tsx";
import { ProjectAvatar } from "./ProjectAvatar.tsx";
import { useSidebarServices } from "./sidebar-services.tsx";

export const SWITCH_FAILED = "Couldn't switch organization. Try again.";

export interface OrgProjectSwitcherProps {
  readonly projects: readonly ProjectModel[];
  readonly activeProject: ProjectModel | null;
  readonly organizations: readonly OrganizationModel[];
  readonly activeOrganizationId: string;
  readonly maySwitch: boolean;
}

export function switcherLabels(project: ProjectModel | null, organization: OrganizationModel | null) {
  const organizationName = organization?.name ?? "Organization";
  return {
    title: project?.name ?? organizationName,
    subtitle: organization?.name ?? "No project open",
    label: project ? `Project: ${project.name} in ${organizationName}. Change project` : `${organizationName}. Choose a project`,
  };
}

function SwitcherList({ props, onClose }: { props: OrgProjectSwitcherProps; onClose: () => void }) {
  const { search } = useCommand();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const { switchOrganization, notices } = useSidebarServices();
  const [switching, setSwitching] = useState<string | null>(null);
  const query = search.trim().toLowerCase();
  const projects = props.projects.filter((project) => project.name.toLowerCase().includes(query));
  const showOrganizations = props.maySwitch && props.organizations.length > 1;

  const choose = async (organization: OrganizationModel) => {
    setSwitching(organization.id);
    try {
      await switchOrganization(organization.workosOrgId);
      onClose();
      void queryClient.resetQueries();
      void navigate("/projects", { replace: true });
    } catch {
      notices.error(SWITCH_FAILED);
    } finally {
      setSwitching(null);
    }
  };

  return (
    <>
      <CommandInput placeholder="Find a project" aria-label="Find a project" />
      <CommandList>
        {projects.length === 0 && <CommandEmpty>No project matches.</CommandEmpty>}
        {projects.length > 0 && (
          <CommandGroup heading="Projects">
            {projects.map((project) => (
              <CommandItem
                key={project.id}
                value={`project:${project.id}`}
                noConfirm
                data-checked={project.id === props.activeProject?.id || undefined}
                onSelect={() => {
                  onClose();
                  if (project.id !== props.activeProject?.id) void navigate(`/projects/${project.id}`);
                }}
              >
                <ProjectAvatar project={project} size="small" />
                <span className="flex-1 truncate">{project.name}</span>
                {project.id === props.activeProject?.id && <SidebarIcon name="check" className="size-4" />}
              </CommandItem>
            ))}
          </CommandGroup>
        )}
        {showOrganizations && (
          <CommandGroup heading="Organizations">
            {props.organizations.map((organization) => {
              const current = organization.id === props.activeOrganizationId;
              return (
                <CommandItem
                  key={organization.id}
                  value={`organization:${organization.id}`}
                  noConfirm
                  disabled={current || (switching !== null && switching !== organization.id)}
                  onSelect={() => void choose(organization)}
                >
                  <span className="flex-1 truncate">{organization.name}</span>
                  {current && <span className="text-xs text-muted-foreground">Current</span>}
                  {current && <SidebarIcon name="check" className="size-4" />}
                  {switching === organization.id && <Spinner className="size-3.5" />}
                </CommandItem>
              );
            })}
          </CommandGroup>
        )}
      </CommandList>
    </>
  );
}

export function OrgProjectSwitcher(props: OrgProjectSwitcherProps) {
  const [open, setOpen] = useState(false);
  const organization = props.organizations.find((candidate) => candidate.id === props.activeOrganizationId) ?? null;
  const labels = switcherLabels(props.activeProject, organization);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger
        data-org-project-switcher=""
        aria-label={labels.label}
        className="flex w-full min-w-0 items-center gap-2 rounded-md p-1.5 text-left outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring"
      >
        {props.activeProject ? (
          <ProjectAvatar project={props.activeProject} size="large" />
        ) : (
          <span aria-hidden="true" className="inline-flex size-8 items-center justify-center rounded-md bg-muted">
            <SidebarIcon name="mark" className="size-4" />
          </span>
        )}
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="truncate text-sm font-medium">{labels.title}</span>
          <span className="truncate text-xs text-muted-foreground">{labels.subtitle}</span>
        </span>
        <SidebarIcon name="chevron" className="size-4 text-muted-foreground" />
      </PopoverTrigger>
      <PopoverContent align="start" className="w-(--anchor-width) min-w-56 p-0">
        {open && (
          <Command shouldFilter={false}>
            <SwitcherList props={props} onClose={() => setOpen(false)} />
          </Command>
        )}
      </PopoverContent>
    </Popover>
  );
}
