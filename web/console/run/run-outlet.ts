// What the run's route element reads from the run layout.
import { useOutletContext } from "react-router";

import type { ProjectModel, RunModel } from "../../api/models/page-records.ts";
import type { RunSignalsSinks } from "../session/SessionView.tsx";

export interface RunOutletContext {
  readonly project: ProjectModel;
  readonly run: RunModel;
  readonly readOnly: boolean;
  readonly sinks: RunSignalsSinks;
}

export function useRunOutlet(): RunOutletContext | null {
  return useOutletContext<RunOutletContext | null>() ?? null;
}
