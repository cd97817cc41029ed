// Opens the import dialog for the active project whenever the menu item or an in-app button
// asks for it.
import { useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router";

import type { ProjectModel } from "../api/models/page-records.ts";
import { bridgeInvoker } from "../api/transport/command-invoker.ts";
import { primaryApiClients } from "../api/transport/page-clients.ts";
import { useBackend } from "../auth/AppProvider.tsx";
import { toast } from "../frame/toasts/toast.ts";
import { ImportSessionDialog, type ImportServices } from "./ImportSessionDialog.tsx";
import { IMPORT_SESSION_EVENT } from "./session-import-event.ts";

export const NO_PROJECT_TEXT = "Open a project to import a session into.";

export interface ImportSessionLauncherProps {
  readonly project: ProjectModel | null;
}

/** The console's launcher: its backend, the shell bridge and the primary GitHub client. */
export function ImportSessionLauncher({ project }: ImportSessionLauncherProps) {
  const backend = useBackend();
  const services = useMemo<ImportServices>(() => ({ backend, invoke: bridgeInvoker, github: primaryApiClients.github }), [backend]);
  return <SessionImportLauncher project={project} services={services} />;
}

export function SessionImportLauncher({ project, services }: ImportSessionLauncherProps & { readonly services: ImportServices }) {
  const navigate = useNavigate();
  const [openFor, setOpenFor] = useState<string | null>(null);

  useEffect(() => {
    const onImport = () => {
      if (project) setOpenFor(project.id);
      else toast(NO_PROJECT_TEXT);
    };
    window.addEventListener(IMPORT_SESSION_EVENT, onImport);
    return () => window.removeEventListener(IMPORT_SESSION_EVENT, onImport);
  }, [project]);

  if (!project) return null;
  return (
    <ImportSessionDialog
      key={project.id}
      project={project}
      open={openFor === project.id}
      onOpenChange={(open) => setOpenFor(open ? project.id : null)}
      services={services}
      onImported={(path) => void navigate(path)}
    />
  );
}
