// A test-only page mounting the Changes view: against a control-plane stand-in given as
// "?plane=<origin>", else against the same fixture served from the page itself.
import "./violations";

import { QueryClientProvider } from "@tanstack/react-query";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "./gallery.css";
import { createAppQueryClient } from "../api/facade/app-query-client.ts";
import { createPrimaryApiClients } from "../api/transport/primary-api-clients.ts";
import { ChangesSnapshotLoader, type WorkspaceSnapshotsClient } from "../console/changes/changes-snapshot-loader.ts";
import { RunChangesView } from "../console/changes/RunChangesView.tsx";
import { FIXTURE_RUN_ID, fixtureSnapshots } from "./changes-fixture.ts";

const plane = new URLSearchParams(location.search).get("plane");
const inPage: WorkspaceSnapshotsClient = {
  listWorkspaceSnapshots: async () => ({ $typeName: "mirtolex.workspace.v1.ListWorkspaceSnapshotsResponse", snapshots: fixtureSnapshots(), nextPageToken: "" }),
};
const client = plane ? createPrimaryApiClients({ origin: plane, fetch: (input, init) => fetch(input, init) }).workspaceSnapshots : inPage;
const loader = new ChangesSnapshotLoader(client);

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <QueryClientProvider client={createAppQueryClient()}>
        <h1 className="sr-only">Changes review</h1>
        <div className="mx-auto flex h-screen max-w-6xl flex-col">
          <RunChangesView run={{ id: FIXTURE_RUN_ID, status: "succeeded" }} loader={loader} />
        </div>
      </QueryClientProvider>
    </StrictMode>,
  );
}
