// fast-check builders of transcripts over every author, block kind and attention item.
import fc from "fast-check";

import type { SystemEvent, TranscriptBlock, TranscriptMessage } from "../transcript-message.ts";
import { EMPTY_TOOL_CALL_PAYLOAD } from "../../chat/tool-call-payload.ts";
import type {
  AskUserItem,
  PermissionDecision as Decision,
  PermissionItem,
  PlanReviewItem,
  UrlElicitationItem,
} from "../session-state.ts";
import type { AttentionView } from "./thread-pipeline.ts";

const ids = fc.constantFrom("call_1", "call_2", "call_3", "call_4", "");
const texts = fc.oneof(fc.constantFrom("", " ", "Done.", "<proposed_plan>\nplan\n</proposed_plan>", '<issue identifier="A-1"><title>T</title></issue>'), fc.string());
const times = fc.option(fc.oneof(fc.constant("2026-03-01T10:00:00.000Z"), fc.constant("not a date"), fc.date({ noInvalidDate: true }).map((d) => d.toISOString())), { nil: undefined });
const statuses = fc.constantFrom("pending", "in_progress", "completed", "failed", "", "running");

const subagentMeta = fc.option(
  fc.record({ mirtolex: fc.record({ subagent: fc.record({ provider: fc.constant("claude"), parentToolCallId: ids }), messages: fc.array(fc.record({ role: fc.constantFrom("assistant", "thought", "user"), text: texts }), { maxLength: 2 }) }) }),
  { nil: undefined },
);

const toolBlock = fc.record(
  {
    kind: fc.constant("tool" as const),
    toolCallId: ids,
    title: texts,
    status: statuses,
    toolKind: fc.option(fc.constantFrom("read", "search", "execute", "edit", "other", "fetch"), { nil: undefined }),
    input: fc.option(fc.oneof(fc.record({ path: texts }), fc.record({ command: fc.constantFrom("ls", "cat a > b", "git status") }), fc.constant({})), { nil: undefined }),
    output: fc.option(fc.oneof(texts, fc.constant("Async agent launched successfully."), fc.constant("mirtolex-page:artifact_0123456789abcdef")), { nil: undefined }),
    diffs: fc.option(fc.array(fc.record({ path: texts, oldText: texts, newText: texts }), { maxLength: 1 }), { nil: undefined }),
    meta: subagentMeta,
    startedAt: times,
    updatedAt: times,
    runningAt: times,
  },
  { requiredKeys: ["kind", "toolCallId", "title", "status"] },
);

const block: fc.Arbitrary<TranscriptBlock> = fc.oneof(
  fc.record({ kind: fc.constantFrom("text" as const, "thought" as const), text: texts, messageId: fc.option(fc.constantFrom("m1", "m2"), { nil: undefined }), updatedAt: times }, { requiredKeys: ["kind", "text"] }),
  toolBlock,
  fc.record({ kind: fc.constant("plan" as const), entries: fc.array(fc.record({ content: texts, priority: fc.constant("high"), status: fc.constant("pending") }), { maxLength: 3 }) }),
  fc.record({ kind: fc.constant("image" as const), image: fc.record({ mimeType: fc.constant("image/png"), data: fc.constant("iVBORw0KGgo=") }) }),
  fc.record({ kind: fc.constant("resource_link" as const), uri: fc.constant("file:///a"), name: texts }),
  fc.record({ kind: fc.constant("resource" as const), uri: fc.constant("file:///a"), name: texts, text: texts }),
  fc.record({ kind: fc.constant("other" as const), label: texts }),
);

const event: fc.Arbitrary<SystemEvent> = fc.oneof(
  fc.record({ kind: fc.constantFrom("compacted" as const, "compaction_failed" as const, "session_resumed" as const) }),
  fc.record({ kind: fc.constant("mode_changed" as const), modeId: fc.constantFrom("plan", "default") }),
  fc.record({ kind: fc.constant("question_answered" as const), question: texts, outcome: fc.constantFrom("answered" as const, "expired" as const, "cancelled" as const) }),
);

const attachment = fc.record({
  id: fc.constantFrom("att_1", "att_2"),
  name: texts,
  mimeType: fc.constantFrom("image/png", "text/plain"),
  sizeBytes: fc.nat(),
  status: fc.constant("ready" as const),
  previewKind: fc.constantFrom("image" as const, "file" as const, "text" as const),
});

export const transcriptMessage: fc.Arbitrary<TranscriptMessage> = fc
  .record(
    {
      author: fc.constantFrom("user" as const, "assistant" as const, "system" as const, "tool" as const, "unknown" as const),
      blocks: fc.array(block, { maxLength: 6 }),
      createdAt: fc.oneof(fc.constant("2026-03-01T09:00:00.000Z"), fc.constant("")),
      messageId: fc.option(fc.constantFrom("m1", "m2"), { nil: undefined }),
      authorUserId: fc.option(fc.constantFrom("user_1", ""), { nil: undefined }),
      authorEmail: fc.option(fc.constant("a@example.com"), { nil: undefined }),
      attachments: fc.option(fc.array(attachment, { maxLength: 2 }), { nil: undefined }),
      replayed: fc.option(fc.boolean(), { nil: undefined }),
      tone: fc.option(fc.constantFrom("info" as const, "warning" as const, "error" as const), { nil: undefined }),
      event: fc.option(event, { nil: undefined }),
      completedAt: times,
      inherited: fc.option(fc.boolean(), { nil: undefined }),
      agent: fc.option(fc.record({ harness: fc.constant("codex"), model: texts }), { nil: undefined }),
    },
    { requiredKeys: ["author", "blocks", "createdAt"] },
  )
  .map((message) => ({ id: "", ...message }));

/** A transcript with unique ids, as both lists guarantee. */
export const transcript = fc.array(transcriptMessage, { maxLength: 12 }).map((messages) =>
  messages.map((message, index) => ({ ...message, id: `msg-${index}` })),
);

const options = fc.array(
  fc.record({ optionId: fc.constantFrom("a", "b", "c"), name: texts, kind: fc.constantFrom("allow_once", "allow_always", "reject_once", "reject_always", "custom", "") }),
  { maxLength: 4 },
);
const itemState = fc.constantFrom("pending" as const, "sending" as const, "failed" as const);

const permission: fc.Arbitrary<PermissionItem> = fc.record({
  key: fc.constantFrom("p1", "p2"),
  requestId: fc.nat(),
  toolCallId: ids,
  title: texts,
  options,
  forcePrompt: fc.boolean(),
  state: itemState,
  error: fc.option(texts, { nil: undefined }),
  payload: fc.constant(EMPTY_TOOL_CALL_PAYLOAD),
});
const planReview: fc.Arbitrary<PlanReviewItem> = fc.record({
  key: fc.constantFrom("r1", "r2"),
  request: fc.record({
    requestId: fc.nat(),
    toolCallId: ids,
    title: texts,
    proposal: fc.record({
      proposalId: fc.constant("prop"),
      markdown: fc.option(texts, { nil: undefined }),
      entries: fc.constant([]),
      source: fc.constantFrom("permission" as const, "assistant" as const),
    }),
    raw: fc.constant({}),
    options,
    forcePrompt: fc.boolean(),
    transition: fc.constantFrom("exit_plan_mode" as const, "switch_mode" as const),
  }),
  state: itemState,
});
const askUser: fc.Arbitrary<AskUserItem> = fc.record({
  key: fc.constantFrom("q1", "q2"),
  request: fc.record({ requestId: fc.nat(), question: texts, options: fc.array(texts, { maxLength: 3 }) }),
  state: itemState,
  answer: fc.option(fc.oneof(texts, fc.array(texts, { maxLength: 2 })), { nil: undefined }),
});
const urlElicitation: fc.Arbitrary<UrlElicitationItem> = fc.record({
  key: fc.constantFrom("u1", "u2"),
  request: fc.record({
    requestId: fc.nat(),
    elicitationId: fc.constant("el_1"),
    message: texts,
    url: fc.constant("https://example.com/sign-in"),
  }),
  state: itemState,
});
const decision: fc.Arbitrary<Decision> = fc.record({
  key: fc.constant("p0"),
  outcome: fc.oneof(fc.constant({ outcome: "cancelled" as const }), fc.record({ outcome: fc.constant("selected" as const), optionId: fc.constant("a") })),
  kind: fc.option(fc.constantFrom("allow_once", "reject_once", "custom"), { nil: undefined }),
});

const uniqueByKey = <T extends { readonly key: string }>(items: readonly T[]) =>
  items.filter((item, index) => items.findIndex((other) => other.key === item.key) === index);

export const sessionState: fc.Arbitrary<AttentionView> = fc.record({
  permissions: fc.array(permission, { maxLength: 2 }).map(uniqueByKey),
  planReviews: fc.array(planReview, { maxLength: 2 }).map(uniqueByKey),
  askUsers: fc.array(askUser, { maxLength: 2 }).map(uniqueByKey),
  urlElicitations: fc.array(urlElicitation, { maxLength: 2 }).map(uniqueByKey),
  decisions: fc.dictionary(ids, decision, { maxKeys: 2 }),
});
