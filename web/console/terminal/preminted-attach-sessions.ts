import type { TerminalAttachCredential, TerminalAttachSessionApi } from "./terminal-attach-session-api.ts";

/**
 * Starts minting a tab's first credential at once, while the terminal library still loads. The
 * client's first create call gets that pending result; later calls mint anew.
 */
export function premintedAttachSessions(api: TerminalAttachSessionApi, runId: string, online: boolean): TerminalAttachSessionApi {
  let pending: Promise<TerminalAttachCredential> | undefined;
  if (online) {
    pending = api.createRunAttachSession({ runId });
    // The client sees this failure when it takes the result; nobody may be waiting before that.
    pending.catch(() => {});
  }
  return {
    createRunAttachSession(request) {
      const first = pending;
      pending = undefined;
      if (first && request.runId === runId) return first;
      return api.createRunAttachSession(request);
    },
    refreshRunAttachSession: (request) => api.refreshRunAttachSession(request),
  };
}
