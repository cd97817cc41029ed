// The session view's parts: the cards, and agent text and reasoning as markdown. Text is drawn in
// the flush that brought it: in WebKit a deferred draw cost a frame of latency per flush and kept
// typing no quicker while an answer streamed.
import { MarkdownView } from "../rendering/MarkdownView.tsx";
import { CARD_PART_RENDERERS } from "./card-parts.tsx";
import { reasoningPart, type PartRendererProps, type PartRendererTable, type PartText } from "./part-renderers.tsx";

const textOf = (part: PartRendererProps["part"]): string => {
  const text = (part as { text?: unknown }).text;
  return typeof text === "string" ? text : "";
};

function AgentText({ part, running }: PartRendererProps) {
  const text = textOf(part);
  if (text === "") return null;
  return <MarkdownView text={text} streaming={running} className="text-[length:var(--chat-prose-size)] leading-[var(--chat-prose-leading)]" />;
}

const ReasoningMarkdown: PartText = ({ text, running }) => <MarkdownView text={text} streaming={running} reasoning />;

export const MESSAGE_PART_RENDERERS: PartRendererTable = Object.freeze({
  ...CARD_PART_RENDERERS,
  text: AgentText,
  reasoning: reasoningPart(ReasoningMarkdown),
});
