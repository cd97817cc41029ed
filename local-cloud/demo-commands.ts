// What the local agent makes of a prompt: one of its demo commands ("/demo permission", …) or
// anything else, which it only echoes; and the words its replies stream in. Pure.

export type DemoCommandName = "help" | "read" | "edit" | "run" | "permission" | "question" | "plan";

export type DemoRequest =
  | { readonly kind: "command"; readonly name: DemoCommandName; readonly argument: string }
  | { readonly kind: "echo"; readonly prompt: string };

/** The commands with what they show, in the order the help lists them. */
export const DEMO_COMMANDS: readonly { readonly name: DemoCommandName; readonly usage: string; readonly shows: string }[] = [
  { name: "read", usage: "/demo read [file]", shows: "reads a file of the workspace" },
  { name: "edit", usage: "/demo edit", shows: "edits a file, so the changes review has a real diff once the session ends" },
  { name: "run", usage: "/demo run [command]", shows: "runs a command in the workspace (git status by default)" },
  { name: "permission", usage: "/demo permission", shows: "asks your permission before it deletes the build folder" },
  { name: "question", usage: "/demo question", shows: "asks you a question and answers with your choice" },
  { name: "plan", usage: "/demo plan", shows: "proposes a plan for your approval, then carries it out" },
  { name: "help", usage: "/demo", shows: "lists these commands" },
];

const NAMES: ReadonlySet<string> = new Set(DEMO_COMMANDS.map((command) => command.name));

export function parseDemoRequest(prompt: string): DemoRequest {
  const match = /^\s*\/demo(?:\s+(\S+)(?:\s+([\s\S]*?))?)?\s*$/i.exec(prompt);
  if (!match) return { kind: "echo", prompt };
  const name = (match[1] ?? "help").toLowerCase();
  if (!NAMES.has(name)) return { kind: "echo", prompt };
  return { kind: "command", name: name as DemoCommandName, argument: (match[2] ?? "").trim() };
}

/** What the agent answers to a prompt that is none of its commands: what it was asked, and what it can do. */
export function echoReply(prompt: string): string {
  const asked = prompt.replace(/\s+/g, " ").trim();
  const quoted = asked.length > 200 ? `${asked.slice(0, 199)}…` : asked;
  return [
    `You asked: “${quoted}”.`,
    "",
    "I am the local demo agent, so I can't work on that for real: I only echo what I'm asked.",
    "Type `/demo` to see what I can show you.",
  ].join("\n");
}

export function helpReply(): string {
  const rows = DEMO_COMMANDS.filter((command) => command.name !== "help").map((command) => `- \`${command.usage}\` ${command.shows}`);
  return ["These are the things I can show you in this session's workspace:", "", ...rows, "", "Anything else I only echo back."].join("\n");
}

/** The pieces a reply streams in: each word with the white space after it, the leading space first. */
export function streamedWords(text: string): string[] {
  return text.match(/^\s+|\S+\s*/g) ?? [];
}
