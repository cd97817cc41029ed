/** Every sentence the session controller shows, one table for the code and its tests. */
export const SessionTexts = {
  notSent: "The message could not be sent.",
  notSentTryAgain: "The message could not be sent. Try again.",
  rejected: "The agent rejected this message.",
  notTaken: "The agent did not take this message.",
  deliveryUnknown: "Message delivery could not be confirmed. Check the transcript before sending it again.",
  resendFailed: "A message from before could not be sent.",
  approvalNotSent: "The approval could not be sent.",
  noOption: "The agent offered no option for that decision.",
  permissionGone: "This permission request is no longer available.",
  reloadToSend: "The console was updated. Reload the page to send your message.",
  readOnly: "This session is read-only.",
  preparing: "Preparing the agent channel.",
  implementPlan: "Implement the proposed plan now. Make the code changes.",
  credentialRestart: "The agent process was restarted to refresh its credentials; the session continues.",
  restart: "The agent process was restarted; the session continues.",
} as const;

/** Why a command to the agent could not be sent, by the state of the channel. */
export const ConnectionErrorTexts = {
  none: "Not connected to the agent. Try again in a moment.",
  observer: "You're observing this session. Take control to respond.",
  ready: "The agent didn't accept that answer.",
  connecting: "Still connecting to the agent. Try again in a moment.",
} as const;

export type SettingName = "Mode" | "Model" | "Effort" | "Setting" | "Plan mode";

export function settingErrorText(setting: SettingName, connectionError: string): string {
  return `${setting} could not be changed: ${connectionError}`;
}

const QUOTE_LIMIT = 80;
const QUOTE_CUT = 77;

/** The note for a queued prompt the agent would not take. */
export function notSentNote(text: string, message: string | undefined): string {
  const quoted = text.length > QUOTE_LIMIT ? `${text.slice(0, QUOTE_CUT)}…` : text;
  return `Not sent to the agent: "${quoted}"${message ? ` — ${message}` : ""}`;
}
