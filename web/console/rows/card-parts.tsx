// The cards each part of an assistant message becomes: tool cards, plans, questions, sign-in
// pages, exploration groups and image strips.
import type { GroupMember } from "../transcript/message-parts.ts";
import type { ThreadRecordPart } from "../transcript/thread-record.ts";
import type { ToolImage } from "../transcript/transcript-message.ts";
import { AskUserCard, type AskUserData } from "./AskUserCard.tsx";
import type { PartRendererProps, PartRendererTable } from "./part-renderers.tsx";
import { PlanPart, PlanReviewRow, type PlanReviewData } from "./PlanCards.tsx";
import type { PlanEntryView } from "./plan-model.ts";
import { ToolCard } from "./ToolCard.tsx";
import { ToolImages } from "./ToolImages.tsx";
import { ToolGroup } from "./ToolGroup.tsx";
import { UrlElicitationCard, type UrlElicitationData } from "./UrlElicitationCard.tsx";

type Loose = Record<string, unknown>;

const dataOf = (part: PartRendererProps["part"]): Loose => {
  const data = (part as { data?: unknown }).data;
  return typeof data === "object" && data !== null ? (data as Loose) : {};
};

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const list = <T,>(value: unknown): readonly T[] => (Array.isArray(value) ? (value as T[]) : []);

function ToolCallPart({ part, running }: PartRendererProps) {
  return <ToolCard part={part as Extract<ThreadRecordPart, { type: "tool-call" }>} running={running} />;
}

function PlanDataPart({ part }: PartRendererProps) {
  // The entries array itself: the plan progress finds its snapshot by identity.
  const entries = dataOf(part)["entries"];
  return <PlanPart entries={Array.isArray(entries) ? (entries as readonly PlanEntryView[]) : []} />;
}

function PlanReviewPart({ part }: PartRendererProps) {
  return <PlanReviewRow data={dataOf(part) as unknown as PlanReviewData} />;
}

function AskUserPart({ part }: PartRendererProps) {
  const data = dataOf(part);
  const shaped: AskUserData = {
    key: text(data["key"]),
    question: text(data["question"]),
    options: list<unknown>(data["options"]).filter((option): option is string => typeof option === "string"),
    ...(Array.isArray(data["fields"]) ? { fields: data["fields"] as AskUserData["fields"] & object } : {}),
    state: text(data["state"]) || "pending",
    ...(typeof data["answer"] === "string" ? { answer: data["answer"] } : {}),
    ...(typeof data["error"] === "string" ? { error: data["error"] } : {}),
  };
  return <AskUserCard data={shaped} />;
}

function UrlElicitationPart({ part }: PartRendererProps) {
  return <UrlElicitationCard data={dataOf(part) as unknown as UrlElicitationData} />;
}

function ToolGroupPart({ part }: PartRendererProps) {
  const data = dataOf(part);
  return <ToolGroup members={list<GroupMember>(data["members"])} settled={data["settled"] !== false} />;
}

function ImagePart({ part }: PartRendererProps) {
  const image = dataOf(part)["image"];
  return typeof image === "object" && image !== null ? <ToolImages images={[image as ToolImage]} noun="Image" /> : null;
}

export const CARD_PART_RENDERERS: PartRendererTable = Object.freeze({
  "tool-call": ToolCallPart,
  "data-plan": PlanDataPart,
  "data-plan-review": PlanReviewPart,
  "data-ask-user": AskUserPart,
  "data-url-elicitation": UrlElicitationPart,
  "data-tool-group": ToolGroupPart,
  "data-image": ImagePart,
});
