// The import dialog over scripted services, and an attachment gallery in a scroller whose
// adapter records each preview it is asked for. The test drives both through window.__page.
import "./page.css";

import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { createRoot } from "react-dom/client";
import { createMemoryRouter, RouterProvider } from "react-router";

import type { AgentModel, AttachmentModel, ProjectModel, RunModel } from "../../../web/api/models/page-records.ts";
import { defaultAttachmentAdapter, type AttachmentAdapter } from "../../../web/attachments/attachment-adapter.ts";
import { AttachmentAdapterProvider } from "../../../web/attachments/attachment-adapter-context.tsx";
import { AttachmentPreviews } from "../../../web/attachments/AttachmentPreviews.tsx";
import { createPreviewLimiter } from "../../../web/attachments/preview-limiter.ts";
import { SessionImportLauncher } from "../../../web/import/ImportSessionLauncher.tsx";
import type { ImportServices } from "../../../web/import/ImportSessionDialog.tsx";
import { requestSessionImport } from "../../../web/import/session-import-event.ts";

// A 4×3 PNG, so a decoded preview has a natural size to read.
const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEElEQVR4nGP438AARww4OQBqQBH1OV4fMAAAAABJRU5ErkJggg==";

const page = {
  fetched: [] as string[],
  opened: null as string | null,
  releaseCompress: () => {},
  open: requestSessionImport,
};
(window as unknown as { __page: typeof page }).__page = page;

const now = Date.now();
const sessions = ["alpha", "beta", "gamma"].map((name, index) => ({
  id: `${index}0000000-0000-4000-8000-000000000000`,
  title: `Session ${name}`,
  cwd: `/home/ana/${name}`,
  gitBranch: "main",
  repository: null,
  claudeCodeVersion: "2.0.0",
  startedAt: null,
  updatedAtMs: now - index * 3_600_000,
  sizeBytes: 100,
}));

const services: ImportServices = {
  invoke: async (name) => {
    if (name === "local_sessions_list") return sessions;
    if (name === "local_session_compress") {
      await new Promise<void>((resolve) => (page.releaseCompress = resolve));
      return new Uint8Array([1, 2, 3]).buffer;
    }
    throw new Error(`unexpected command ${name}`);
  },
  backend: {
    listAgents: async () => [{ id: "agent_cc", harness: "claude-code", active: true } as AgentModel],
    createAttachmentUpload: async () => ({ attachment: { id: "att_1" } as AttachmentModel, uploadUrl: "https://b.storage.example/o", requiredHeaders: {} }),
    completeAttachmentUpload: async () => ({ id: "att_1", status: "ready" }) as AttachmentModel,
    createRun: async () => ({ id: "run_1" }) as RunModel,
  },
  github: { listProjectRepositoryLinks: async () => ({ links: [], nextPageToken: "" }) },
  importer: { upload: async () => {} },
};

const adapter: AttachmentAdapter = {
  ...defaultAttachmentAdapter,
  getAttachmentPreviewUrl: async (id) => {
    page.fetched.push(id);
    return PNG;
  },
};

const image = (id: string): AttachmentModel => ({ id, name: `${id}.png`, mimeType: "image/png", sizeBytes: 70, width: 4, height: 3, status: "ready", previewKind: "image" });
const project = { id: "proj_1", name: "Console", regionCode: "us" } as ProjectModel;

function Page() {
  return (
    <>
      <button type="button" id="outside" className="fixed top-0 left-0 size-4">outside</button>
      <SessionImportLauncher project={project} services={services} />
      <AttachmentAdapterProvider adapter={adapter}>
        <div id="scroller" className="h-[400px] overflow-y-auto">
          <div data-message="top"><AttachmentPreviews attachments={[image("near")]} limiter={createPreviewLimiter()} /></div>
          <div style={{ height: 1000 }} />
          <div data-message="far"><AttachmentPreviews attachments={[image("far")]} limiter={createPreviewLimiter()} /></div>
        </div>
      </AttachmentAdapterProvider>
    </>
  );
}

const router = createMemoryRouter(
  [
    { path: "/", element: <Page /> },
    { path: "*", element: <Page /> },
  ],
  { initialEntries: ["/"] },
);
router.subscribe((state) => (page.opened = state.location.pathname));

createRoot(document.getElementById("root")!).render(
  <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
    <RouterProvider router={router} />
  </QueryClientProvider>,
);
