// What the projects shell needs from outside the page's React tree: notices, the organisation
// switch, links to the system browser, tabs and the sandbox wake. Tests pass their own.
import { createContext, useContext, type ReactNode } from "react";

import { bridgeInvoker } from "../../api/transport/command-invoker.ts";
import { primaryOperations } from "../../api/facade/page-facade.ts";
import { WakeArchivedSandbox, type WakeOutcome } from "../../api/actions/wake-archived-sandbox.ts";
import { signInBridge } from "../../auth/page-sign-in.ts";
import { tabStore } from "../../frame/tabs/tab-store.ts";
import { toast } from "../../frame/toasts/toast.ts";
import type { ToastOptions } from "../../frame/toasts/toast-service.ts";
import deployment from "../../../config/deployment.json";

export interface NoticeAction {
  readonly label: string;
  readonly run: () => void;
}

export interface NoticeOptions {
  readonly description?: string;
  readonly action?: NoticeAction;
}

export interface ProgressOutcome {
  readonly kind: "success" | "error";
  readonly title: string;
  readonly description?: string;
}

/** Transient notices: the page's toasts. */
export interface SidebarNotices {
  success(title: string, options?: NoticeOptions): void;
  error(title: string, options?: NoticeOptions): void;
  /** One notice that shows the title while the work runs, then its outcome. */
  progress(title: string, work: Promise<ProgressOutcome>): void;
}

export interface SidebarServices {
  readonly notices: SidebarNotices;
  switchOrganization(workosOrgId: string): Promise<void>;
  openExternalUrl(url: string): Promise<void>;
  /** Opens a place in a new background tab. */
  openTab(path: string): void;
  wakeArchivedSandbox(runId: string): Promise<WakeOutcome>;
  readonly documentationUrl: string;
}

const FAILED_WORK = "That didn't work. Try again.";

function toastOptions(options: NoticeOptions = {}): ToastOptions {
  const { description, action } = options;
  return {
    ...(description === undefined ? {} : { description }),
    ...(action === undefined ? {} : { action: { label: action.label, onClick: () => action.run() } }),
  };
}

const toastNotices: SidebarNotices = {
  success: (title, options) => void toast.success(title, toastOptions(options)),
  error: (title, options) => void toast.error(title, toastOptions(options)),
  progress: (title, work) => {
    const id = toast.loading(title);
    void work.then(
      (outcome) => toast.update(id, { type: outcome.kind, title: outcome.title, ...toastOptions(outcome) }),
      () => toast.update(id, { type: "error", title: FAILED_WORK }),
    );
  },
};

export const pageSidebarServices: SidebarServices = {
  notices: toastNotices,
  switchOrganization: (workosOrgId) => signInBridge.switchOrganization(workosOrgId),
  openExternalUrl: async (url) => {
    await bridgeInvoker("open_external_url", { url });
  },
  openTab: (path) => tabStore.open(path, { activate: false }),
  wakeArchivedSandbox: (runId) => WakeArchivedSandbox(primaryOperations, { runId }),
  documentationUrl: deployment.documentationUrl,
};

const SidebarServicesContext = createContext<SidebarServices>(pageSidebarServices);

export function SidebarServicesProvider({ services, children }: { services: SidebarServices; children: ReactNode }) {
  return <SidebarServicesContext.Provider value={services}>{children}</SidebarServicesContext.Provider>;
}

export function useSidebarServices(): SidebarServices {
  return useContext(SidebarServicesContext);
}
