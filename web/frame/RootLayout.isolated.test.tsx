import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode, useCallback } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { AppProvider, useApp, useBackend } from "../auth/AppProvider.tsx";
import { callbackLink, session, signInRig, type SignInRig } from "../auth/test-support.ts";
import { Outlet } from "react-router";

import { memoryStorage } from "./browser-storage.ts";
import { PendingRouteOpener } from "./PendingRouteOpener.tsx";
import { consoleScreens, createRouteTable, type RouteTableOptions, type RouteTable } from "./route-table.tsx";
import { RootLayout } from "./RootLayout.tsx";
import { currentUrl } from "./tabs/tab-model.ts";
import { TabShortcuts } from "./tabs/TabShortcuts.tsx";
import { TabStore } from "./tabs/tab-store.ts";
import { openPlaceInTab } from "./tabs/tab-actions.ts";
import { TabStoreContext, useTabStore } from "./tabs/use-tabs.ts";

afterEach(cleanup);

// The root's own frame around light screens: the sidebar has tests of its own. Deep links open
// in tabs as the projects shell opens them.
function FrameShell() {
  const { endSession } = useApp();
  const store = useTabStore();
  const openInTab = useCallback((path: string) => openPlaceInTab(store, path), [store]);
  return (
    <div data-slot="projects-shell">
      <PendingRouteOpener openInTab={openInTab} />
      <TabShortcuts projects={undefined} />
      <button type="button" onClick={() => void endSession()}>
        Sign out
      </button>
      <Outlet />
    </div>
  );
}

const screens = {
  ...consoleScreens,
  ProjectsShell: FrameShell,
  ProjectsIndex: () => null,
  ProjectShell: () => <Outlet />,
  LaunchPage: () => <p data-slot="launch-page">New session</p>,
};
const routeTable = (options: RouteTableOptions = {}) => createRouteTable({ screens, ...options });

const until = (check: () => void) => vi.waitFor(check, { interval: 2 });

let tabs = new TabStore({ storage: memoryStorage() });

function mount(rig: SignInRig, router: RouteTable = routeTable()): RouteTable {
  tabs = new TabStore({ storage: memoryStorage() });
  render(
    <StrictMode>
      <TabStoreContext.Provider value={tabs}>
        <AppProvider model={rig.model}>
          <RootLayout router={router} />
        </AppProvider>
      </TabStoreContext.Provider>
    </StrictMode>,
  );
  return router;
}

const launchPage = () => screen.findByText("New session", { selector: "[data-slot=launch-page]" });

const shown = () => ({
  loading: document.querySelector("[data-slot=loading-state]") !== null,
  signIn: document.querySelector("[data-sign-in-screen]") !== null,
  console: document.querySelector("[data-slot=projects-shell]") !== null,
});

describe("RootLayout", () => {
  it("shows only the loading state while the stored session loads, then the console", async () => {
    const rig = signInRig({ stored: session("alice") });
    let answer!: () => void;
    const read = rig.shell.bodies.secret_get!;
    rig.shell.bodies.secret_get = (args) => new Promise((done) => (answer = () => done(read(args))));
    mount(rig);
    await until(() => expect(answer).toBeTypeOf("function"));
    expect(shown()).toEqual({ loading: true, signIn: false, console: false });

    act(() => answer());
    await until(() => expect(shown()).toEqual({ loading: false, signIn: false, console: true }));
  });

  it("shows the sign-in screen while signed out and while authenticating without a backend", async () => {
    const rig = signInRig();
    mount(rig);
    await until(() => expect(shown().signIn).toBe(true));
    fireEvent.click(screen.getByRole("button", { name: "Continue in browser" }));
    await screen.findByText("Waiting for your browser");
    expect(shown()).toEqual({ loading: false, signIn: true, console: false });
  });

  it("runs the whole loop: sign in, the console shows, sign out, and the router keeps its place", async () => {
    const rig = signInRig();
    const router = mount(rig, routeTable({ initialEntry: "/projects/p1" }));
    fireEvent.click(await screen.findByRole("button", { name: "Continue in browser" }));
    await screen.findByText("Waiting for your browser");
    act(() => rig.links.deliver(callbackLink("code-1")));
    await launchPage();
    expect(rig.shell.storedSession()).toEqual(session("from-code-1"));

    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await until(() => expect(shown().signIn).toBe(true));
    expect(rig.shell.storedSession()).toBeNull();
    expect(router.state.location.pathname).toBe("/projects/p1");

    fireEvent.click(screen.getByRole("button", { name: "Continue in browser" }));
    await screen.findByText("Waiting for your browser");
    act(() => rig.links.deliver(callbackLink("code-2")));
    await launchPage();
    expect(router.state.location.pathname).toBe("/projects/p1");
  });

  it("opens a deep link once the console shows, in a tab, and consumes it", async () => {
    const rig = signInRig({ stored: session("alice") });
    const router = mount(rig);
    await until(() => expect(shown().console).toBe(true));
    act(() => rig.links.deliver("mirtolex-console://projects/p7/runs/r7/terminal"));
    await until(() => expect(router.state.location.pathname).toBe("/projects/p7/runs/r7"));
    expect(rig.model.snapshot.pendingRoute).toBeNull();
    act(() => rig.links.deliver("mirtolex-console://projects/p8"));
    await until(() => expect(router.state.location.pathname).toBe("/projects/p8"));
    act(() => rig.links.deliver("mirtolex-console://projects/p7/runs/r7"));
    await until(() => expect(router.state.location.pathname).toBe("/projects/p7/runs/r7"));
    expect(tabs.get().tabs.map(currentUrl)).toEqual(["/projects/p7/runs/r7", "/projects/p8"]);
  });

  it("shows the error in a banner until it is dismissed", async () => {
    const rig = signInRig({ stored: session("alice") });
    rig.shell.failNext("secret_delete", "The secret could not be deleted: busy");
    mount(rig);
    fireEvent.click(await screen.findByRole("button", { name: "Sign out" }));
    const banner = await screen.findByRole("alert");
    expect(banner.textContent).toContain("The secret could not be deleted: busy");
    expect(banner.hasAttribute("data-mzx-drag-region")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    await until(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});

describe("useApp and useBackend", () => {
  function Probe({ read }: { read: () => unknown }) {
    read();
    return null;
  }

  it.each([
    ["useApp outside the provider", () => useApp(), "useApp must be used inside AppProvider"],
    ["useBackend outside the provider", () => useBackend(), "useBackend requires an active session"],
  ])("%s throws", (_, read, message) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe read={read} />)).toThrow(message);
  });

  it("useBackend throws without a session and answers the backend with one", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const signedOut = signInRig();
    await act(async () => signedOut.model.start());
    await until(() => expect(signedOut.model.snapshot.status).toBe("signedOut"));
    expect(() =>
      render(
        <AppProvider model={signedOut.model}>
          <Probe read={() => useBackend()} />
        </AppProvider>,
      ),
    ).toThrow("useBackend requires an active session");

    const signedIn = signInRig({ stored: session("alice") });
    let seen: unknown = null;
    render(
      <AppProvider model={signedIn.model}>
        <Probe read={() => (seen = useApp().backend && useBackend())} />
      </AppProvider>,
    );
    await until(() => expect(seen).toBe(signedIn.backends[0]));
  });
});
