// What the built page needs of the desktop shell to open signed in outside it: a bridge whose
// stored session exists, and tabs already in browser storage. Runs as the document's first script.

export interface DesktopStandInSettings {
  readonly storedTabs?: unknown;
}

export function installDesktopStandIn(settings: DesktopStandInSettings): void {
  if (settings.storedTabs !== undefined && sessionStorage.getItem("mzx-e2e-seeded") === null) {
    localStorage.setItem("mirtolex.console.tabs.v1", JSON.stringify(settings.storedTabs));
    sessionStorage.setItem("mzx-e2e-seeded", "1");
  }
  const stored = JSON.stringify({
    accessToken: "eyJhbGciOiJub25lIn0.eyJzdWIiOiJlMmUifQ.e2e",
    refreshToken: "refresh-e2e",
    issuedAt: Math.floor(Date.now() / 1000),
  });
  const answers: Record<string, unknown> = {
    secret_get: stored,
    "plugin:deep-link|get_current": null,
    "plugin:log|log": null,
    update_staged: null,
  };
  (window as unknown as { __MZX__: unknown }).__MZX__ = {
    desktop: true,
    platform: "linux",
    osVersion: "12",
    invoke: (name: string) =>
      name in answers ? Promise.resolve(answers[name]) : Promise.reject(`The command ${name} is not here.`),
    listen: () => Promise.resolve(() => {}),
  };
}
