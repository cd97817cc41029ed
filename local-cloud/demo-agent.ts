// The local cloud's agent: a real ACP agent (the SDK's agent side, through the sandbox stand-in)
// that thinks, then streams its reply word by word; reads, edits and runs commands in its
// session's git working tree; asks for a permission, an answer or a plan's approval when told to
// ("/demo permission", …); reports its models and effort levels; and echoes anything else.
import * as acp from "@agentclientprotocol/sdk";

import type { AgentTurn, SandboxAgentScript } from "../testing/sandbox/sandbox-agent.ts";
import { DEMO_COMMANDS, echoReply, helpReply, parseDemoRequest, streamedWords, type DemoCommandName } from "./demo-commands.ts";
import { pause } from "./pause.ts";
import type { Workspace } from "./workspace.ts";

type Json = Record<string, unknown>;

export interface DemoAgentOptions {
  readonly workspace: Workspace;
  /** The pause after each streamed word. */
  readonly wordPauseMs: number;
  /** What a new session starts with, when one of the offered values; else the first model and medium effort. */
  readonly model?: string;
  readonly effort?: string;
}

export const DEMO_MODELS = [
  { value: "local-swift", name: "Local Swift", description: "Answers at once" },
  { value: "local-steady", name: "Local Steady", description: "Thinks a little longer" },
] as const;

export const DEMO_EFFORTS = [
  { value: "low", name: "Low" },
  { value: "medium", name: "Medium" },
  { value: "high", name: "High" },
] as const;

interface SessionSettings {
  model: string;
  effort: string;
}

function configOptions(settings: SessionSettings) {
  return [
    { id: "model", name: "Model", category: "model", type: "select", currentValue: settings.model, options: DEMO_MODELS },
    { id: "effort", name: "Effort", category: "thought_level", type: "select", currentValue: settings.effort, options: DEMO_EFFORTS },
  ];
}

const COMMANDS_UPDATE = {
  sessionUpdate: "available_commands_update",
  availableCommands: [
    {
      name: "demo",
      description: "Shows what the local agent can do",
      input: { hint: DEMO_COMMANDS.filter((command) => command.name !== "help").map((command) => command.name).join(" | ") },
    },
  ],
};

const APPROVE_OR_KEEP_PLANNING = [
  { optionId: "approve", name: "Yes, carry it out", kind: "allow_once" },
  { optionId: "keep", name: "No, keep planning", kind: "reject_once" },
];

const ALLOW_OR_REJECT = [
  { optionId: "allow", name: "Allow", kind: "allow_once" },
  { optionId: "reject", name: "Reject", kind: "reject_once" },
];

/** One turn's way of talking to the console. */
function turnVoice(turn: AgentTurn, wordPauseMs: number) {
  let calls = 0;
  const update = (body: Json) =>
    turn.client.notify(acp.methods.client.session.update, { sessionId: turn.sessionId, update: body } as unknown as acp.SessionNotification);
  const stream = async (sessionUpdate: "agent_message_chunk" | "agent_thought_chunk", text: string) => {
    for (const word of streamedWords(text)) {
      if (turn.signal.aborted) return;
      await update({ sessionUpdate, content: { type: "text", text: word } });
      await pause(wordPauseMs, turn.signal);
    }
  };
  const options = { cancellationSignal: turn.signal };
  return {
    update,
    think: (text: string) => stream("agent_thought_chunk", text),
    say: (text: string) => stream("agent_message_chunk", text),
    wait: (ms: number) => pause(ms, turn.signal),
    nextCallId: () => `call-${turn.sessionId}-${Date.now().toString(36)}-${(calls += 1)}`,
    async permission(toolCall: Json, choices: readonly Json[]): Promise<string | undefined> {
      const answer = (await turn.client.request(
        acp.methods.client.session.requestPermission,
        { sessionId: turn.sessionId, toolCall, options: choices } as unknown as acp.RequestPermissionRequest,
        options,
      )) as { outcome?: { outcome?: string; optionId?: string } };
      return answer.outcome?.outcome === "selected" ? answer.outcome.optionId : undefined;
    },
    ask: (question: string, choices: readonly string[]) => turn.client.request<{ answer?: unknown }>("$/mzx/ask_user", { question, options: choices }, options),
  };
}

type Voice = ReturnType<typeof turnVoice>;

const fence = (text: string) => `\`\`\`\n${text.replace(/\n$/, "")}\n\`\`\``;
const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

async function readFile(voice: Voice, workspace: Workspace, path: string): Promise<string | undefined> {
  const toolCallId = voice.nextCallId();
  await voice.update({ sessionUpdate: "tool_call", toolCallId, title: `Read ${path}`, kind: "read", status: "in_progress", rawInput: { path }, locations: [{ path: `${workspace.folder}/${path}` }] });
  await voice.wait(400);
  let text: string | undefined;
  try {
    text = workspace.read(path);
  } catch {
    text = undefined;
  }
  await voice.update({
    sessionUpdate: "tool_call_update",
    toolCallId,
    status: text === undefined ? "failed" : "completed",
    content: [{ type: "content", content: { type: "text", text: text === undefined ? `${path} is not in the workspace.` : fence(text) } }],
  });
  return text;
}

async function editFile(voice: Voice, workspace: Workspace, path: string, change: (text: string) => string): Promise<void> {
  const toolCallId = voice.nextCallId();
  const oldText = workspace.read(path) ?? "";
  const newText = change(oldText);
  await voice.update({
    sessionUpdate: "tool_call",
    toolCallId,
    title: `Edit ${path}`,
    kind: "edit",
    status: "in_progress",
    rawInput: { path },
    locations: [{ path: `${workspace.folder}/${path}` }],
    content: [{ type: "diff", path: `${workspace.folder}/${path}`, oldText, newText }],
  });
  await voice.wait(500);
  workspace.write(path, newText);
  await voice.update({ sessionUpdate: "tool_call_update", toolCallId, status: "completed" });
}

async function runCommand(voice: Voice, workspace: Workspace, command: string, signal: AbortSignal): Promise<number> {
  const toolCallId = voice.nextCallId();
  await voice.update({ sessionUpdate: "tool_call", toolCallId, title: command, kind: "execute", status: "in_progress", rawInput: { command } });
  const result = await workspace.command(command, signal);
  await voice.update({
    sessionUpdate: "tool_call_update",
    toolCallId,
    status: result.exitCode === 0 ? "completed" : "failed",
    rawOutput: { exitCode: result.exitCode },
    content: [{ type: "content", content: { type: "text", text: result.output === "" ? "(no output)" : result.output } }],
  });
  return result.exitCode;
}

const stamp = () => new Date().toISOString().slice(11, 19);
const noteLine = (text: string) => `${text.replace(/\n?$/, "\n")}- Edited by the local demo agent at ${stamp()}.\n`;

type Play = (voice: Voice, workspace: Workspace, argument: string, signal: AbortSignal) => Promise<void>;

const PLAYS: Readonly<Record<DemoCommandName, Play>> = {
  async help(voice) {
    await voice.think("I was asked what I can do: list the demo commands.");
    await voice.say(helpReply());
  },
  async read(voice, workspace, argument) {
    const path = argument || "README.md";
    await voice.think(`Reading ${path} to see what it says.`);
    const text = await readFile(voice, workspace, path);
    if (text === undefined) return voice.say(`I couldn't find ${path} in this workspace.`);
    const lines = text.split("\n").filter((line) => line.trim() !== "");
    const first = lines[0]?.replace(/^#+\s*/, "") ?? "";
    await voice.say(`${path} has ${plural(lines.length, "non-empty line")}${first ? `; it starts with “${first}”` : ""}.`);
  },
  async edit(voice, workspace) {
    await voice.think("Adding a line to NOTES.md, so the workspace has a change to review.");
    await readFile(voice, workspace, "NOTES.md");
    await editFile(voice, workspace, "NOTES.md", noteLine);
    await voice.say("I added a line to NOTES.md. The changes review shows the diff once the session ends; the terminal shows it now with `git diff`.");
  },
  async run(voice, workspace, argument, signal) {
    const command = argument || "git status --short && git log --oneline -3";
    await voice.think(`Running \`${command}\` in the workspace.`);
    const exitCode = await runCommand(voice, workspace, command, signal);
    await voice.say(exitCode === 0 ? "The command ran cleanly; its output is above." : `The command ended with exit code ${exitCode}; its output is above.`);
  },
  async permission(voice, workspace, _argument, signal) {
    await voice.think("Deleting the build folder needs the user's permission first.");
    const command = "rm -rf build";
    const choice = await voice.permission({ toolCallId: voice.nextCallId(), title: `Run ${command}`, kind: "execute", rawInput: { command } }, ALLOW_OR_REJECT);
    if (choice !== "allow") return voice.say("All right, I left the build folder alone.");
    await runCommand(voice, workspace, `${command} && ls`, signal);
    await voice.say("Thanks: the build folder is gone.");
  },
  async question(voice) {
    await voice.think("The release channel is the user's call: ask.");
    const answer = await voice.ask("Which channel should the release notes go to?", ["Stable", "Beta", "Nightly"]);
    const chosen = typeof answer.answer === "string" ? answer.answer : JSON.stringify(answer.answer ?? "");
    await voice.say(`You chose ${chosen}. I'd send the notes there, if I were a real agent.`);
  },
  async plan(voice, workspace, _argument, signal) {
    await voice.think("A change in three steps: propose it as a plan and wait for approval.");
    const entries = (done: number) =>
      ["Read the notes", "Add a line to NOTES.md", "Check the workspace"].map((content, index) => ({
        content,
        priority: index === 1 ? "high" : "medium",
        status: index < done ? "completed" : index === done ? "in_progress" : "pending",
      }));
    const plan = "# Tidy the notes\n\n1. Read the notes\n2. Add a line to NOTES.md\n3. Check the workspace with git";
    const choice = await voice.permission({ toolCallId: voice.nextCallId(), title: "Ready to carry out the plan?", kind: "switch_mode", rawInput: { plan } }, APPROVE_OR_KEEP_PLANNING);
    if (choice !== "approve") return voice.say("Understood: I'll keep planning, and change nothing.");
    await voice.update({ sessionUpdate: "plan", entries: entries(0) });
    await readFile(voice, workspace, "NOTES.md");
    await voice.update({ sessionUpdate: "plan", entries: entries(1) });
    await editFile(voice, workspace, "NOTES.md", noteLine);
    await voice.update({ sessionUpdate: "plan", entries: entries(2) });
    await runCommand(voice, workspace, "git diff --stat", signal);
    await voice.update({ sessionUpdate: "plan", entries: entries(3) });
    await voice.say("Done: the plan is carried out, and NOTES.md has one more line.");
  },
};

export function demoAgent(options: DemoAgentOptions): SandboxAgentScript {
  const settings = new Map<string, SessionSettings>();
  const settingsOf = (sessionId: string) => {
    let known = settings.get(sessionId);
    if (!known) {
      const model = DEMO_MODELS.find((offered) => offered.value === options.model)?.value ?? DEMO_MODELS[0].value;
      const effort = DEMO_EFFORTS.find((offered) => offered.value === options.effort)?.value ?? "medium";
      settings.set(sessionId, (known = { model, effort }));
    }
    return known;
  };
  return {
    session: (sessionId) => ({ configOptions: configOptions(settingsOf(sessionId)) }),
    // The runtime starts the session before anyone attaches: what the answer told its starter,
    // the session's updates tell everyone who resumes it.
    async opened(sessionId, client) {
      const notify = (update: Json) => client.notify(acp.methods.client.session.update, { sessionId, update } as unknown as acp.SessionNotification);
      await notify(COMMANDS_UPDATE);
      await notify({ sessionUpdate: "config_option_update", configOptions: configOptions(settingsOf(sessionId)) });
    },
    setConfigOption(params) {
      const known = settingsOf(String(params.sessionId));
      if (params.configId === "model") known.model = String(params.value);
      if (params.configId === "effort") known.effort = String(params.value);
      return { configOptions: configOptions(known) };
    },
    async prompt(turn) {
      const voice = turnVoice(turn, options.wordPauseMs);
      const request = parseDemoRequest(turn.text);
      try {
        if (request.kind === "command") {
          await PLAYS[request.name](voice, options.workspace, request.argument, turn.signal);
        } else {
          await voice.think("That isn't one of my demo commands, so I'll say back what I was asked.");
          await voice.say(echoReply(request.prompt));
        }
      } catch (failure) {
        // A request the console withdrew (the turn was stopped) ends the turn as cancelled.
        if (!turn.signal.aborted) throw failure;
      }
      return { stopReason: turn.signal.aborted ? "cancelled" : "end_turn" };
    },
  };
}
