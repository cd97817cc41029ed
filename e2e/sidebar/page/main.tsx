// The console's routes with a signed-in session whose backend is the stand-in named in the
// address (?api=…&org=…, and ?path=… for the first place). Notices render into a list the test
// reads; tabs and links opened are recorded on window.
import "./page.css";
// The page's own diagnostics start first, as the boot does; a build with telemetry keys also
// starts the outside SDKs here.
import { installDiagnosticsHooks, RootErrorHandlers } from "../../../web/updates/telemetry-bridge.ts";

import { createRoot } from "react-dom/client";

import { createAppQueryClient } from "../../../web/api/facade/app-query-client.ts";
import { ApiOriginRouter } from "../../../web/api/origins/api-origin-router.ts";
import type { StoredAuthSession } from "../../../web/api/session/auth-session.ts";
import { createAuthorizedFetch } from "../../../web/api/transport/authorized-fetch.ts";
import { DashboardApiClient } from "../../../web/api/facade/dashboard-api-client.ts";
import { createPrimaryApiClients } from "../../../web/api/transport/primary-api-clients.ts";
import { createPrimaryOperations } from "../../../web/api/facade/primary-operations.ts";
import { WakeArchivedSandbox } from "../../../web/api/actions/wake-archived-sandbox.ts";
import { AppProvider } from "../../../web/auth/AppProvider.tsx";
import { AppSession } from "../../../web/auth/app-session.ts";
import { SidebarServicesProvider, type SidebarNotices, type SidebarServices } from "../../../web/console/projects/sidebar-services.tsx";
import { createAttachSessionApi } from "../../../web/console/chat/attach-session-api.ts";
import { RunLayoutServicesProvider } from "../../../web/console/run/run-layout-services.tsx";
import type { TerminalServices } from "../../../web/console/terminal/TerminalPanel.tsx";
import { createTerminalAttachSessionApi } from "../../../web/console/terminal/terminal-attach-session-api.ts";
import { SessionViewServicesProvider, type SessionViewServices } from "../../../web/console/session/session-view-services.tsx";
import { LaunchServicesProvider, type LaunchServices } from "../../../web/console/launch/launch-services.tsx";
import { createRouteTable } from "../../../web/frame/route-table.tsx";
import { RootLayout } from "../../../web/frame/RootLayout.tsx";
import { tabStore } from "../../../web/frame/tabs/tab-store.ts";

void installDiagnosticsHooks();

const params = new URLSearchParams(location.search);
const api = params.get("api") ?? "";
const failingOrganization = "org_unreachable";

function accessTokenFor(organization: string, user = sessionStorage.getItem("user") ?? "user_ada"): string {
  const encode = (value: object) => btoa(JSON.stringify(value)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
  return `${encode({ alg: "none" })}.${encode({ org_id: organization, sub: user })}.sig`;
}

const listeners = new Set<(session: StoredAuthSession | null) => void>();
let current: StoredAuthSession | null = {
  accessToken: accessTokenFor(sessionStorage.getItem("org") ?? params.get("org") ?? ""),
  issuedAt: Math.floor(Date.now() / 1000),
  expiresAt: Math.floor(Date.now() / 1000) + 86_400,
};
const tokens = {
  get session() {
    return current;
  },
  load: async () => current,
  subscribe(listener: (session: StoredAuthSession | null) => void) {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },
};
const accessTokens = { getAccessToken: async () => current?.accessToken ?? "" };
const router = new ApiOriginRouter({ primaryOrigin: api, regionalOrigins: { us: api }, allowInsecureLocalhost: false });
const primaryClients = createPrimaryApiClients({ origin: api, fetch: createAuthorizedFetch({ tokens: accessTokens }) });
const operations = createPrimaryOperations(primaryClients);

type Recorded = {
  notices: Array<{ kind: string; title: string; description?: string }>;
  tabs: string[];
  links: string[];
  /** Signs in as another user of the organisation, or out with null. */
  signInAs?: (user: string | null) => void;
};
const recorded: Recorded = { notices: [], tabs: [], links: [] };
const publish = () => {
  for (const listener of [...listeners]) listener(current);
};
recorded.signInAs = (user) => {
  if (user !== null) sessionStorage.setItem("user", user);
  current = user === null ? null : { issuedAt: Math.floor(Date.now() / 1000), accessToken: accessTokenFor(sessionStorage.getItem("org") ?? params.get("org") ?? "", user) };
  publish();
};
(window as unknown as { __sidebar: Recorded }).__sidebar = recorded;

const noticeList = document.createElement("ol");
noticeList.dataset.notices = "";
document.body.append(noticeList);

function showNotice(kind: string, title: string, description?: string, action?: { label: string; run: () => void }) {
  recorded.notices.push({ kind, title, ...(description ? { description } : {}) });
  const item = document.createElement("li");
  item.dataset.notice = kind;
  item.textContent = description ? `${title} — ${description}` : title;
  if (action) {
    const button = document.createElement("button");
    button.textContent = action.label;
    button.onclick = () => {
      item.remove();
      action.run();
    };
    item.append(" ", button);
  }
  noticeList.append(item);
}

const notices: SidebarNotices = {
  success: (title, options) => showNotice("success", title, options?.description, options?.action),
  error: (title, options) => showNotice("error", title, options?.description),
  progress: (title, work) => {
    showNotice("progress", title);
    void work.then((outcome) => showNotice(outcome.kind, outcome.title, outcome.description));
  },
};

const services: SidebarServices = {
  notices,
  switchOrganization: async (organization) => {
    await new Promise((wait) => setTimeout(wait, 50));
    if (organization === failingOrganization) throw new Error("Couldn't switch organization.");
    sessionStorage.setItem("org", organization);
    current = { issuedAt: Math.floor(Date.now() / 1000), ...current, accessToken: accessTokenFor(organization) };
    publish();
  },
  openExternalUrl: async (url) => void recorded.links.push(url),
  openTab: (path) => void recorded.tabs.push(path),
  wakeArchivedSandbox: (runId) => WakeArchivedSandbox(operations, { runId }),
  documentationUrl: "https://docs.example.test",
};

// Attach sessions are minted by the stand-in for every region.
const sessionServices: SessionViewServices = {
  attachSessionApi: () => createAttachSessionApi({ baseUrl: api, fetch: createAuthorizedFetch({ tokens: accessTokens }) }),
  operations,
};

const launchServices: LaunchServices = { operations, clients: primaryClients };

// Terminal attach sessions too; the page is on loopback, and so is the terminal stand-in.
const terminalServices: TerminalServices = {
  attachSessionApi: () => createTerminalAttachSessionApi({ baseUrl: api, fetch: createAuthorizedFetch({ tokens: accessTokens }) }),
  openExternalUrl: async (url) => void recorded.links.push(url),
  allowInsecureLocalhost: true,
};

const model = new AppSession({
  tokens,
  signIn: { beginSignIn: async () => {}, completeSignIn: async () => null, signOut: async () => {} },
  deepLinks: { listen: async () => () => {}, current: async () => null },
  queryClient: createAppQueryClient(),
  createBackend: () => new DashboardApiClient({ router, tokens: accessTokens }),
  signInConfigured: true,
});

createRoot(document.getElementById("root")!, RootErrorHandlers).render(
  <AppProvider model={model}>
    <SidebarServicesProvider services={services}>
      <SessionViewServicesProvider services={sessionServices}>
        <LaunchServicesProvider services={launchServices}>
          <RunLayoutServicesProvider clients={primaryClients} terminal={terminalServices}>
            <RootLayout router={createRouteTable({ initialEntry: params.get("path") ?? tabStore.initialEntry() })} />
          </RunLayoutServicesProvider>
        </LaunchServicesProvider>
      </SessionViewServicesProvider>
    </SidebarServicesProvider>
  </AppProvider>,
);
