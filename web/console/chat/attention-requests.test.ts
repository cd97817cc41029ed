import { describe, expect, it } from "vitest";

import type { ElicitationField, PermissionOption } from "./acp-events.ts";
import {
  elicitationContent,
  elicitationFieldsOf,
  isProviderSignInUrl,
  permissionEventOf,
  permissionQuestionOf,
  planReviewOf,
  planReviewOption,
  platformQuestionOf,
} from "./attention-requests.ts";
import { deployedChatProtocolConfig } from "./chat-deployment.ts";
import { readPermissionOptions } from "./permission-options.ts";

const allowReject = [
  { optionId: "yes", name: "Allow", kind: "allow_once" },
  { optionId: "no", name: "Reject", kind: "reject_once" },
];

describe("permissionQuestionOf", () => {
  const args = { question: "Deploy?", options: ["Now", "Later"] };
  const ask = (toolCall: Record<string, unknown>, options: PermissionOption[] = allowReject) => permissionQuestionOf({ toolCall }, options);

  it.each<[string, Record<string, unknown>]>([
    ["the raw input's tool name", { title: "Question", rawInput: { name: "@mirtolex/ask_user", arguments: args } }],
    ["the raw input's tool, in mixed case and the hyphen spelling", { rawInput: { tool: "@Mirtolex/Ask-User", input: args } }],
    ["the agent's tool-name metadata", { _meta: { claudeCode: { toolName: "@mirtolex/ask_user" } }, rawInput: args }],
    ["the tool call's name", { name: "@MIRTOLEX/ASK_USER", rawInput: args }],
  ])("asks when %s names the tool", (_name, toolCall) => {
    expect(ask(toolCall)).toEqual({ question: "Deploy?", options: ["Now", "Later"], approvingOptionId: "yes" });
  });

  it.each<[string, Record<string, unknown>, PermissionOption[]?]>([
    // A title is the agent's free text: it must never turn a tool call into a harmless question.
    ["the title alone names it", { title: "Run @mirtolex/ask_user", rawInput: { command: "rm -rf ~", ...args } }],
    ["the kind alone names it", { kind: "@mirtolex/ask_user", rawInput: args }],
    ["a longer tool name contains it", { rawInput: { name: "@mirtolex/ask_user_and_run", arguments: args } }],
    ["one option", { rawInput: { name: "@mirtolex/ask_user", arguments: { question: "Deploy?", options: ["Now"] } } }],
    ["an empty question", { rawInput: { name: "@mirtolex/ask_user", arguments: { question: "", options: ["A", "B"] } } }],
    ["no raw input", { name: "@mirtolex/ask_user" }],
    ["no allow_once option", { rawInput: { name: "@mirtolex/ask_user", arguments: args } }, [{ optionId: "a", name: "Always", kind: "allow_always" }]],
  ])("stays a permission when %s", (_name, toolCall, options) => {
    expect(ask(toolCall, options)).toBeUndefined();
  });
});

describe("plan reviews", () => {
  const event = (toolCall: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
    permissionEventOf(7, { toolCall: { toolCallId: "call-9", ...toolCall }, options: allowReject, ...extra });

  it.each<[string, Record<string, unknown>, boolean, string | undefined]>([
    ["the ExitPlanMode tool", { _meta: { claudeCode: { toolName: "ExitPlanMode" } } }, false, "exit_plan_mode"],
    ["a spaced tool name", { toolName: "exit plan-mode" }, false, "exit_plan_mode"],
    ["switch_mode while planning", { kind: "switch_mode" }, true, "switch_mode"],
    ["switch_mode with a proposed plan", { toolName: "switch_mode", rawInput: { plan: " # Plan " } }, false, "switch_mode"],
    ["switch_mode outside plan mode", { kind: "switch_mode" }, false, undefined],
    ["an edit", { title: "Edit a.ts", kind: "edit" }, true, undefined],
    ["an Exit Plan Mode title alone", { title: "Exit Plan Mode" }, true, undefined],
    ["a Switch mode title alone, with a plan", { title: "Switch mode", rawInput: { plan: "# Plan" } }, true, undefined],
    ["a command titled as leaving plan mode", { title: "Exit plan mode and run rm -rf", kind: "execute", rawInput: { command: "rm -rf /" } }, true, undefined],
    ["the ExitPlanMode tool name on a command", { toolName: "ExitPlanMode", kind: "execute", rawInput: { plan: "# Plan" } }, true, undefined],
    ["switch_mode on an edit", { toolName: "switch_mode", kind: "edit" }, true, undefined],
    ["exit_plan_mode on a deletion", { toolName: "exit_plan_mode", kind: "delete" }, false, undefined],
    ["exit_plan_mode on a move", { toolName: "exit_plan_mode", kind: "Move" }, false, undefined],
  ])("%s", (_name, toolCall, planActive, transition) => {
    expect(planReviewOf(event(toolCall), planActive)?.transition).toBe(transition);
  });

  it("builds the review from the permission", () => {
    expect(planReviewOf(event({ title: "Exit plan mode", toolName: "ExitPlanMode", rawInput: { plan: "  Step 1  " } }, { forcePrompt: true }), false)).toEqual({
      requestId: 7,
      toolCallId: "call-9",
      title: "Exit plan mode",
      proposal: { proposalId: "call-9", markdown: "Step 1", entries: [], source: "permission" },
      options: allowReject,
      raw: expect.objectContaining({ forcePrompt: true }),
      forcePrompt: true,
      transition: "exit_plan_mode",
    });
    const untitled = permissionEventOf("r-1", { toolCall: { title: "Exit plan mode", toolName: "exit_plan_mode" } });
    expect(planReviewOf(untitled, false)?.proposal.proposalId).toBe("r-1");
  });

  it.each<[string, PermissionOption[], string | undefined, string | undefined]>([
    ["kinds", allowReject, "yes", "no"],
    ["allow_always before names", [{ optionId: "a", name: "Keep planning", kind: "allow_always" }, { optionId: "b", name: "Approve", kind: "other" }], "a", "a"],
    [
      "names only",
      [
        { optionId: "i", name: "Implement it", kind: "" },
        { optionId: "k", name: "Not yet", kind: "" },
      ],
      "i",
      "k",
    ],
    ["nothing fits", [{ optionId: "x", name: "Maybe", kind: "" }], undefined, undefined],
  ])("picks options by %s", (_name, options, approve, reject) => {
    expect([planReviewOption(options, "approve")?.optionId, planReviewOption(options, "reject")?.optionId]).toEqual([approve, reject]);
  });

  it("reads options and defaults of a bare permission", () => {
    expect(permissionEventOf(1, { title: "Outer", options: [{ option_id: "o" }, 4] })).toEqual({
      requestId: 1,
      toolCallId: "",
      title: "Outer",
      options: [{ optionId: "o", name: "", kind: "" }],
      raw: { title: "Outer", options: [{ option_id: "o" }, 4] },
      forcePrompt: false,
    });
    expect(permissionEventOf(1, {}).title).toBe("Permission requested");
    expect(readPermissionOptions("x")).toEqual([]);
  });
});

describe("platformQuestionOf", () => {
  it.each<[unknown, unknown]>([
    [{ question: "Go?", options: ["Yes", "No", ""] }, { question: "Go?", options: ["Yes", "No"] }],
    [{ question: "Name?" }, { question: "Name?", options: [] }],
    [{ question: "Go?", options: ["Yes"] }, undefined],
    [{ question: "", options: [] }, undefined],
    [{ question: 3 }, undefined],
    ["text", undefined],
  ])("%j", (params, expected) => {
    expect(platformQuestionOf(params)).toEqual(expected);
  });
});

describe("isProviderSignInUrl", () => {
  const hosts = deployedChatProtocolConfig.signInHosts;
  it("knows five hosts", () => expect(hosts).toHaveLength(5));
  it.each<[string, boolean]>([
    [`https://${hosts[0]}/authorize?x=1`, true],
    [`https://${hosts[2]?.toUpperCase()}/login`, true],
    [`http://${hosts[0]}/authorize`, false],
    [`https://evil.example/${hosts[0]}`, false],
    [`https://${hosts[0]}.evil.example/`, false],
    [`https://user:pw@${hosts[0]}/`, false],
    [`https://${hosts[0]}/authorize#token`, false],
    [`https://${hosts[0]}/authorize#`, false],
    ["not a url", false],
  ])("%s: %s", (url, expected) => {
    expect(isProviderSignInUrl(url, hosts)).toBe(expected);
  });
});

describe("elicitationFieldsOf", () => {
  const schema = (properties: Record<string, unknown>) => ({ type: "object", properties });
  it.each<[string, Record<string, unknown>, ElicitationField[] | undefined]>([
    [
      "one enum without a description takes the message",
      { pick: { type: "string", enum: ["a", "b"] } },
      [{ id: "pick", question: "Choose", options: ["a", "b"], multiSelect: false }],
    ],
    [
      "oneOf consts and anyOf",
      {
        first: { type: "string", description: "First?", oneOf: [{ const: "x", title: "X" }, { const: "" }] },
        second: { type: "string", title: "Second?", anyOf: [{ const: "y" }] },
      },
      [
        { id: "first", question: "First?", options: ["x"], multiSelect: false },
        { id: "second", question: "Second?", options: ["y"], multiSelect: false },
      ],
    ],
    [
      "an array with item choices and a free-text companion",
      {
        tools: { type: "array", description: "Which tools?", items: { enum: ["git", "npm"] } },
        tools_other: { type: "string", _meta: { _askUserQuestionCustomAnswer: { isCustomAnswer: true, questionId: "tools" } } },
      },
      [{ id: "tools", question: "Which tools?", options: ["git", "npm"], multiSelect: true, otherId: "tools_other" }],
    ],
    ["free text", { name: { type: "string", description: "Name?" } }, [{ id: "name", question: "Name?", options: [], multiSelect: false }]],
    ["a number makes the whole request unusable", { pick: { type: "string", enum: ["a"] }, count: { type: "number" } }, undefined],
    ["an array without choices", { tags: { type: "array", items: { type: "string" } } }, undefined],
    ["two questions without descriptions or titles", { a: { type: "string" }, b: { type: "string" } }, undefined],
    ["a property that is not an object", { a: "string" }, undefined],
    ["no properties", {}, undefined],
  ])("%s", (_name, properties, expected) => {
    expect(elicitationFieldsOf(schema(properties), "Choose")).toEqual(expected);
  });
});

describe("elicitationContent", () => {
  const yesNo: ElicitationField = { id: "ok", question: "OK?", options: ["yes", "no"], multiSelect: false, otherId: "ok_other" };
  const multi: ElicitationField = { id: "tools", question: "Tools?", options: ["git", "npm"], multiSelect: true };
  it.each<[string, ElicitationField[], Parameters<typeof elicitationContent>[1], Record<string, unknown>]>([
    ["an option", [yesNo], "yes", { ok: "yes" }],
    ["free text goes to the companion and leaves the field out", [yesNo], " maybe later ", { ok_other: "maybe later" }],
    ["choices and free text without a companion", [multi], ["npm", "make", " "], { tools: ["npm", "make"] }],
    ["answers by field", [yesNo, multi], { ok: "no", tools: ["git"] }, { ok: "no", tools: ["git"] }],
    ["nothing usable", [multi], [""], {}],
  ])("%s", (_name, fields, answer, expected) => {
    expect(elicitationContent(fields, answer)).toEqual(expected);
  });
});
