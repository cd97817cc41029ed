// The control-plane world of the tabs tests: one organisation with two projects, one session each.
import { addRun, type SidebarWorld } from "../sidebar/sidebar-world.ts";

export const TAB_RUN_TITLES = { r1: "Fix the login", r2: "Invoice export" } as const;

export function seedTabsWorld(world: SidebarWorld): void {
  world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
  world.projects.set("org_a", [
    { id: "p1", name: "Web console" },
    { id: "p2", name: "Billing" },
  ]);
  addRun(world, { id: "r1", projectId: "p1", title: TAB_RUN_TITLES.r1 });
  addRun(world, { id: "r2", projectId: "p2", title: TAB_RUN_TITLES.r2 });
}
