// The terminal panel's services on the real page: regional origins, the authorised request
// path and the shell's validated link opener.
import { apiOriginRouter } from "../../api/origins/environment.ts";
import { bridgeInvoker } from "../../api/transport/command-invoker.ts";
import { authorizedFetch } from "../../api/transport/page-clients.ts";
import { createTerminalAttachSessionApi } from "./terminal-attach-session-api.ts";
import type { TerminalServices } from "./TerminalPanel.tsx";

const loopbackPage = () => globalThis.location?.protocol === "http:" && ["localhost", "127.0.0.1", "[::1]", "::1"].includes(globalThis.location.hostname);

/** `fetchRunStatus` reads the run through the page's API client for the recovery watch. */
export function pageTerminalServices(fetchRunStatus?: TerminalServices["fetchRunStatus"]): TerminalServices {
  return {
    attachSessionApi: (region) => createTerminalAttachSessionApi({ baseUrl: apiOriginRouter.regional(region), fetch: authorizedFetch }),
    openExternalUrl: (url) => bridgeInvoker("open_external_url", { url }),
    allowInsecureLocalhost: loopbackPage(),
    ...(fetchRunStatus ? { fetchRunStatus } : {}),
  };
}
