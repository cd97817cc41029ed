import { QueryClient, QueryClientProvider, useQuery } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { RunModel } from "../../api/models/page-records.ts";
import { memoryStorage } from "../browser-storage.ts";
import { pageTitle } from "./page-title.ts";
import { TabStore } from "./tab-store.ts";
import { TabStoreContext } from "./use-tabs.ts";
import { WindowTabStrip } from "./WindowTabStrip.tsx";

afterEach(() => {
  cleanup();
  pageTitle.set(null);
});


function mount(urls: string[], projects?: { id: string; regionCode: string }[]) {
  const store = new TabStore({ storage: memoryStorage() });
  urls.forEach((url) => store.open(url, { activate: false }));
  const queryClient = new QueryClient();
  render(
    <QueryClientProvider client={queryClient}>
      <TabStoreContext.Provider value={store}>
        <WindowTabStrip projects={projects} accessory={<span data-testid="accessory" />} />
      </TabStoreContext.Provider>
    </QueryClientProvider>,
  );
  const titles = () => [...document.querySelectorAll("[data-slot=window-tab-title]")].map((title) => title.textContent);
  return { store, queryClient, titles };
}

const run = (fields: Partial<RunModel>) => ({ sessionTitle: "", objective: "", status: "running", ...fields }) as RunModel;

describe("WindowTabStrip", () => {
  it("names tabs: New session, the page title in the active one, the run's title once loaded, else Session", () => {
    const { queryClient, titles, store } = mount(["/projects/p1/runs/r1", "/projects/p1", "/projects/p1/runs/r2", "/projects/p1/runs/r3"]);
    expect(titles()).toEqual(["Session", "New session", "Session", "Session"]);
    act(() => {
      queryClient.setQueryData(QueryKeys.run("r2"), run({ sessionTitle: "  Fix the login  ", objective: "x" }));
      queryClient.setQueryData(QueryKeys.run("r3"), run({ objective: "Write the docs", status: "succeeded" }));
      pageTitle.set("Agent's own title");
    });
    expect(titles()).toEqual(["Agent's own title", "New session", "Fix the login", "Write the docs"]);
    act(() => store.select(3));
    expect(titles()).toEqual(["Session", "New session", "Agent's own title", "Write the docs"]);
    expect(screen.getByRole("button", { name: "Close Write the docs" }).getAttribute("aria-keyshortcuts")).toBe("Meta+W Control+W");
    expect(document.querySelectorAll("[data-testid=accessory]")).toHaveLength(1);
    expect(screen.getByRole("tab", { selected: true }).textContent).toContain("Agent's own title");
  });

  it("disables New tab while no project is known and opens a composer of the current project otherwise", () => {
    const empty = mount([]);
    const newTab = () => screen.getByRole("button", { name: "New tab" }) as HTMLButtonElement;
    expect(newTab().disabled).toBe(true);
    cleanup();
    const { store } = mount([], [{ id: "p7", regionCode: "us" }]);
    expect(newTab().disabled).toBe(false);
    expect(newTab().getAttribute("aria-keyshortcuts")).toBe("Meta+T Control+T");
    fireEvent.click(newTab());
    expect(store.initialEntry()).toBe("/projects/p7");
    expect(empty.store.get().tabs).toEqual([]);
  });

  it("reads the run without observing it, so a refetch of the run still has its loader", async () => {
    const store = new TabStore({ storage: memoryStorage() });
    store.open("/projects/p1/runs/r1");
    const queryClient = new QueryClient();
    let loads = 0;
    // The run's page observes the run with its loader; the strip, rendered after it, only reads it.
    function RunPage() {
      const loaded = useQuery({ queryKey: QueryKeys.run("r1"), queryFn: async () => run({ sessionTitle: `Fix the login (${++loads})` }) });
      return <p data-testid="run">{loaded.isError ? `error: ${String(loaded.error)}` : (loaded.data?.sessionTitle ?? "")}</p>;
    }
    render(
      <QueryClientProvider client={queryClient}>
        <TabStoreContext.Provider value={store}>
          <RunPage />
          <WindowTabStrip accessory={null} />
        </TabStoreContext.Provider>
      </QueryClientProvider>,
    );
    await waitFor(() => expect(screen.getByTestId("run").textContent).toBe("Fix the login (1)"));
    expect(document.querySelector("[data-slot=window-tab-title]")?.textContent).toBe("Fix the login (1)");
    await act(() => queryClient.invalidateQueries({ queryKey: QueryKeys.run("r1") }));
    await waitFor(() => expect(screen.getByTestId("run").textContent).toBe("Fix the login (2)"));
    expect(document.querySelector("[data-slot=window-tab-title]")?.textContent).toBe("Fix the login (2)");
  });
});
