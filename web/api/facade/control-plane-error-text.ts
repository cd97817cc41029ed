import { Code, ConnectError } from "@connectrpc/connect";

const STOPPED_SANDBOX = "The sandbox is stopped. Resume it from the session menu to continue.";
const FALLBACK = "Something went wrong. Try again.";

// Connect error messages read "[code] message".
const CODED_MESSAGE = /^\[([a-z_]+)\]\s*([\s\S]*)$/;

const SENTENCE_BY_CODE: Readonly<Record<string, string>> = {
  not_found: "Session not found.",
  permission_denied: "You don't have access to this session.",
  unauthenticated: "You don't have access to this session.",
  unavailable: "The control plane didn't answer. Try again.",
  deadline_exceeded: "The control plane didn't answer. Try again.",
};
const OTHER_CODE = "This session can't do that right now. Try again.";
const USAGE_LIMIT = "This session has reached a usage limit.";

function messageOf(error: unknown): string {
  return (error instanceof Error ? error.message : String(error)).trim();
}

/** One short sentence for a failed control-plane call. */
export function ControlPlaneErrorText(error: unknown): string {
  const text = messageOf(error);
  if (text === "") return FALLBACK;
  const lower = text.toLowerCase();
  if (lower.includes("not accepting runs") || lower.includes("resume the sandbox")) return STOPPED_SANDBOX;
  const coded = CODED_MESSAGE.exec(text);
  if (!coded) return text;
  const [, code = "", rest = ""] = coded;
  if (code === "resource_exhausted") return rest.trim() || USAGE_LIMIT;
  return SENTENCE_BY_CODE[code] ?? OTHER_CODE;
}

const KEEP_AWAKE_FALLBACK = "Couldn't keep the sandbox awake. Try again.";

const KEEP_AWAKE_BY_CODE: Readonly<Partial<Record<Code, string>>> = {
  [Code.ResourceExhausted]: "Your plan's limits don't allow keeping this sandbox awake.",
  [Code.PermissionDenied]: "You don't have access to keep this sandbox awake.",
  [Code.Unauthenticated]: "You don't have access to keep this sandbox awake.",
  [Code.NotFound]: "This sandbox no longer exists.",
  [Code.Unimplemented]: "Keep awake isn't available yet.",
};

function keepAwakePrecondition(rawMessage: string): string {
  const lower = rawMessage.toLowerCase();
  if (lower.includes("before keeping it awake")) return "This sandbox is asleep. Wake it before keeping it awake.";
  if (lower.includes("reached its running-time limit")) {
    return "This sandbox has reached its time limit, so it can't be kept awake.";
  }
  return "This sandbox can't be kept awake right now.";
}

/** The sentence for a failed keep-awake request. */
export function KeepAwakeErrorText(error: unknown): string {
  if (!(error instanceof ConnectError)) {
    return error instanceof Error && error.message !== "" ? error.message : KEEP_AWAKE_FALLBACK;
  }
  if (error.code === Code.FailedPrecondition) return keepAwakePrecondition(error.rawMessage);
  return KEEP_AWAKE_BY_CODE[error.code] ?? KEEP_AWAKE_FALLBACK;
}
