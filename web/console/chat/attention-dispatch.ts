// The server's requests to the user, and the user's answers to them.
import type { AskUserAnswer, PermissionOutcome } from "./acp-events.ts";
import type { JsonRpcId } from "./acp-frame.ts";
import {
  elicitationContent,
  elicitationFieldsOf,
  isProviderSignInUrl,
  permissionEventOf,
  permissionQuestionOf,
  planReviewOf,
  platformQuestionOf,
  questionKey,
} from "./attention-requests.ts";
import { isObject, nonEmptyText, type JsonObject } from "./json-values.ts";
import { isPlanModeActive } from "./plan-mode.ts";
import { requestKey, type ProtocolHost } from "./protocol-host.ts";

export const METHOD_NOT_FOUND = { code: -32601, message: "Method not found" } as const;
export const INVALID_PARAMS = { code: -32602, message: "Invalid params" } as const;

/** A permission request, live or replayed from a snapshot. */
export function handlePermissionRequest(host: ProtocolHost, requestId: JsonRpcId, params: JsonObject, forcePrompt?: boolean): void {
  const { store, callbacks } = host;
  const event = permissionEventOf(requestId, params, forcePrompt);
  const asked = permissionQuestionOf(params, event.options);
  if (asked) {
    const key = requestKey(requestId);
    store.permissionQuestions.set(key, { approvingOptionId: asked.approvingOptionId, questionKey: questionKey(asked.question, asked.options) });
    store.questionSources.set(key, "permission");
    callbacks.onAskUser?.({ requestId, question: asked.question, options: asked.options, source: "permission" });
    return;
  }
  if (callbacks.onPlanReviewRequest) {
    const planActive = isPlanModeActive(store.state.planMode, store.state.modeState);
    const review = planReviewOf(event, planActive);
    if (review) {
      callbacks.onPlanReviewRequest(review);
      return;
    }
  }
  callbacks.onPermissionRequest?.(event);
}

function handleAskUser(host: ProtocolHost, id: JsonRpcId, params: unknown): void {
  const asked = platformQuestionOf(params);
  if (!asked) {
    host.port.respondError(id, INVALID_PARAMS.code, INVALID_PARAMS.message);
    return;
  }
  const key = questionKey(asked.question, asked.options);
  const prepared = host.store.preparedAnswers.find((entry) => entry.questionKey === key);
  if (prepared && host.port.respond(id, { answer: prepared.answer })) {
    host.store.preparedAnswers = host.store.preparedAnswers.filter((entry) => entry !== prepared);
    return;
  }
  host.store.questionSources.set(requestKey(id), "mzx");
  host.callbacks.onAskUser?.({ requestId: id, question: asked.question, options: asked.options, source: "mzx" });
}

function handleElicitation(host: ProtocolHost, id: JsonRpcId, params: JsonObject): void {
  const { store, port, callbacks } = host;
  const cancel = () => port.respond(id, { action: "cancel" });
  const message = nonEmptyText(params.message) ?? "";
  if (params.mode === "url") {
    const url = nonEmptyText(params.url);
    const elicitationId = nonEmptyText(params.elicitationId);
    if (!message || !url || !elicitationId || !isProviderSignInUrl(url, host.config.signInHosts) || !callbacks.onUrlElicitation) {
      cancel();
      return;
    }
    store.urlElicitations.add(requestKey(id));
    callbacks.onUrlElicitation({ requestId: id, elicitationId, message, url });
    return;
  }
  if (params.mode !== undefined && params.mode !== "form") {
    cancel();
    return;
  }
  const fields = message ? elicitationFieldsOf(params.requestedSchema, message) : undefined;
  const first = fields?.[0];
  if (!fields || !first) {
    cancel();
    return;
  }
  const key = requestKey(id);
  store.questionSources.set(key, "elicitation");
  store.formFields.set(key, fields);
  callbacks.onAskUser?.({
    requestId: id,
    question: fields.length === 1 ? first.question : message,
    options: first.options,
    fields,
    source: "elicitation",
  });
}

/** Every server request gets an answer: the user's later, or an error now. */
export function handleServerRequest(host: ProtocolHost, id: JsonRpcId, method: string, params: unknown): void {
  switch (method) {
    case "session/request_permission":
      if (isObject(params)) handlePermissionRequest(host, id, params);
      else host.port.respondError(id, INVALID_PARAMS.code, INVALID_PARAMS.message);
      return;
    case "$/mzx/ask_user":
      handleAskUser(host, id, params);
      return;
    case "elicitation/create":
      if (isObject(params)) handleElicitation(host, id, params);
      else host.port.respondError(id, INVALID_PARAMS.code, INVALID_PARAMS.message);
      return;
    default:
      host.port.respondError(id, METHOD_NOT_FOUND.code, METHOD_NOT_FOUND.message);
  }
}

export function respondPermission(host: ProtocolHost, requestId: JsonRpcId, outcome: PermissionOutcome): boolean {
  if (host.port.attachmentRole !== "controller") return false;
  const sent = host.port.respond(requestId, { outcome });
  if (sent) host.store.forgetRequest(requestId);
  return sent;
}

function firstAnswerText(answer: AskUserAnswer): string {
  if (typeof answer === "string") return answer;
  if (Array.isArray(answer)) return answer.find((item): item is string => typeof item === "string") ?? "";
  return "";
}

export function respondAskUser(host: ProtocolHost, requestId: JsonRpcId, answer: AskUserAnswer): boolean {
  const { store, port } = host;
  if (port.attachmentRole !== "controller") return false;
  if (typeof answer === "string" && answer.trim() === "") return false;
  const key = requestKey(requestId);
  const source = store.questionSources.get(key);
  let sent: boolean;
  if (source === "elicitation") {
    sent = port.respond(requestId, { action: "accept", content: elicitationContent(store.formFields.get(key) ?? [], answer) });
  } else if (source === "permission") {
    const asked = store.permissionQuestions.get(key);
    if (!asked) return false;
    // The platform question that follows this approval is answered from here.
    const prepared = { questionKey: asked.questionKey, answer: firstAnswerText(answer) };
    store.preparedAnswers = [...store.preparedAnswers, prepared];
    sent = port.respond(requestId, { outcome: { outcome: "selected", optionId: asked.approvingOptionId } });
    if (!sent) store.preparedAnswers = store.preparedAnswers.filter((entry) => entry !== prepared);
  } else if (source === "mzx") {
    sent = port.respond(requestId, { answer });
  } else {
    sent = port.respond(requestId, { action: "accept", content: { answer } });
  }
  if (sent) store.forgetRequest(requestId);
  return sent;
}

export function respondUrlElicitation(host: ProtocolHost, requestId: JsonRpcId, accepted: boolean): boolean {
  const { store, port } = host;
  if (port.attachmentRole !== "controller" || !store.urlElicitations.has(requestKey(requestId))) return false;
  const sent = port.respond(requestId, { action: accepted ? "accept" : "cancel" });
  if (sent) store.forgetRequest(requestId);
  return sent;
}
