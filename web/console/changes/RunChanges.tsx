// The run's Changes view on the page's own clients: the only export of its lazily loaded chunk.
import { primaryApiClients } from "../../api/transport/page-clients.ts";
import { ChangesSnapshotLoader } from "./changes-snapshot-loader.ts";
import { RunChangesView } from "./RunChangesView.tsx";

const pageLoader = new ChangesSnapshotLoader(primaryApiClients.workspaceSnapshots);

export function RunChanges({ run }: { readonly run: { readonly id: string; readonly status: string } }) {
  return <RunChangesView run={run} loader={pageLoader} />;
}
