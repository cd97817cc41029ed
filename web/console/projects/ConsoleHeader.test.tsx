// The project pages' header: the breadcrumb while the window has no tabs, the tab strip with the
// page's accessory once it has.
import { act, cleanup, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it } from "vitest";

import { createAppQueryClient } from "../../api/facade/app-query-client.ts";
import type { DashboardApiClient } from "../../api/facade/dashboard-api-client.ts";
import { AppProvider, useApp } from "../../auth/AppProvider.tsx";
import { AppSession } from "../../auth/app-session.ts";
import { memoryStorage } from "../../frame/browser-storage.ts";
import { TabStore } from "../../frame/tabs/tab-store.ts";
import { TabStoreContext } from "../../frame/tabs/use-tabs.ts";
import { ConsoleHeader } from "./ConsoleHeader.tsx";
import { makeProject } from "./test-fixtures.ts";

afterEach(cleanup);

function SignedIn({ children }: { children: ReactNode }) {
  return useApp().backend ? children : null;
}

function mount(tabs: TabStore, at: string) {
  const session = { accessToken: "e30.e30.sig", issuedAt: 0 };
  const backend = { mode: "remote", listProjects: async () => [makeProject({ id: "p1", name: "Web console" })] };
  const model = new AppSession({
    tokens: { session, load: async () => session, subscribe: () => () => {} },
    signIn: { beginSignIn: async () => {}, completeSignIn: async () => null, signOut: async () => {} },
    deepLinks: { listen: async () => () => {}, current: async () => null },
    queryClient: createAppQueryClient(),
    createBackend: () => backend as unknown as DashboardApiClient,
    signInConfigured: true,
  });
  render(
    <TabStoreContext.Provider value={tabs}>
      <AppProvider model={model}>
        <MemoryRouter initialEntries={[at]}>
          <SignedIn>
            <ConsoleHeader project={{ id: "p1", name: "Web console" }} tabAccessory={<span data-accessory="" />} actions={<button type="button">Share</button>}>
              New session
            </ConsoleHeader>
          </SignedIn>
        </MemoryRouter>
      </AppProvider>
    </TabStoreContext.Provider>,
  );
}

describe("ConsoleHeader", () => {
  it("shows the breadcrumb to the project while there are no tabs, then the strip with the accessory in the active tab", async () => {
    const tabs = new TabStore({ storage: memoryStorage() });
    mount(tabs, "/projects/p1");
    const link = await screen.findByRole("link", { name: "Web console" });
    expect(link.getAttribute("href")).toBe("/projects/p1");
    expect(screen.queryByRole("tablist")).toBeNull();
    expect(screen.getByRole("button", { name: "Share" })).toBeTruthy();

    act(() => tabs.open("/projects/p1"));
    expect(screen.getByRole("tablist", { name: "Open tabs" })).toBeTruthy();
    expect(screen.queryByRole("navigation", { name: "Breadcrumb" })).toBeNull();
    const active = document.querySelector("[data-slot=window-tab][data-active]");
    expect(active?.querySelector("[data-accessory]")).not.toBeNull();
    expect(screen.getByRole("button", { name: "Share" })).toBeTruthy();
  });
});
