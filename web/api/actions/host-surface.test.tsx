import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, renderHook, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, useLocation } from "react-router";
import { afterEach, describe, expect, it } from "vitest";

import { DesktopHostSurfaceProvider, defaultHostSurface, useHostSurface } from "./host-surface.tsx";

afterEach(cleanup);

describe("HostSurface", () => {
  it("links into the web console outside the desktop provider", () => {
    const { result } = renderHook(() => useHostSurface());
    expect(result.current).toBe(defaultHostSurface);
    const href = result.current.href;
    expect([
      href.session("p1", "r1"),
      href.project("p1"),
      href.aiAccounts,
      href.sessions("p1"),
      href.agents("p1"),
      href.repositories("p1"),
      href.providerSettings("p1"),
      href.billing,
    ]).toEqual([
      "/dashboard/p/p1/sessions/r1",
      "/dashboard/p/p1",
      "/dashboard/settings/provider-connections",
      "/dashboard/p/p1/sessions",
      "/dashboard/p/p1/agents",
      "/dashboard/p/p1/repositories",
      "/dashboard/p/p1/settings?tab=providers",
      "/dashboard/billing",
    ]);
  });

  it("uses the console's router, tabs and cache inside the desktop provider", async () => {
    const queryClient = new QueryClient();
    queryClient.setQueryData(["runs", "p1"], []);
    queryClient.setQueryData(["thread-messages", "t1"], []);
    const opened: string[] = [];
    let location = "";
    function Where() {
      location = useLocation().pathname;
      return null;
    }
    const wrapper = ({ children }: { children: ReactNode }) => (
      <QueryClientProvider client={queryClient}>
        <MemoryRouter initialEntries={["/projects"]}>
          <DesktopHostSurfaceProvider openTab={(path) => opened.push(path)}>
            {children}
            <Where />
          </DesktopHostSurfaceProvider>
        </MemoryRouter>
      </QueryClientProvider>
    );
    const { result } = renderHook(() => useHostSurface(), { wrapper });
    const surface = result.current;
    expect([surface.href.session("p1", "r1"), surface.href.project("p1"), surface.href.billing]).toEqual([
      "/projects/p1/runs/r1",
      "/projects/p1",
      "/dashboard/billing",
    ]);

    surface.refresh();
    expect(queryClient.getQueryState(["runs", "p1"])?.isInvalidated).toBe(true);
    expect(queryClient.getQueryState(["thread-messages", "t1"])?.isInvalidated).toBe(false);

    surface.openTab("/projects/p1/runs/r2");
    expect(opened).toEqual(["/projects/p1/runs/r2"]);

    const { Link } = surface;
    render(<Link to="/projects/p1">Project</Link>, { wrapper });
    expect(screen.getByRole("link", { name: "Project" }).getAttribute("href")).toBe("/projects/p1");
    act(() => surface.navigate("/projects/p2"));
    expect(location).toBe("/projects/p2");
    queryClient.clear();
  });
});
