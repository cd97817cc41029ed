import { describe, expect, it } from "vitest";

import { DEMO_COMMANDS, echoReply, helpReply, parseDemoRequest, streamedWords } from "./demo-commands.ts";

describe("what the local agent makes of a prompt", () => {
  it("reads its demo commands with their argument, and anything else as a prompt to echo", () => {
    expect(parseDemoRequest("/demo permission")).toEqual({ kind: "command", name: "permission", argument: "" });
    expect(parseDemoRequest("  /DEMO Run  git log --oneline -3 \n")).toEqual({ kind: "command", name: "run", argument: "git log --oneline -3" });
    expect(parseDemoRequest("/demo read src/login.js")).toEqual({ kind: "command", name: "read", argument: "src/login.js" });
    expect(parseDemoRequest("/demo")).toEqual({ kind: "command", name: "help", argument: "" });
    expect(parseDemoRequest("/demo dance")).toEqual({ kind: "echo", prompt: "/demo dance" });
    expect(parseDemoRequest("/demonstrate")).toEqual({ kind: "echo", prompt: "/demonstrate" });
    expect(parseDemoRequest("Please /demo plan")).toEqual({ kind: "echo", prompt: "Please /demo plan" });
  });

  it("echoes a prompt on one line, cut short when long, and says how to see the commands", () => {
    expect(echoReply("Fix\n  the   build")).toContain("You asked: “Fix the build”.");
    const long = echoReply("word ".repeat(100));
    expect(long).toContain(`“${"word ".repeat(40).slice(0, 199)}…”`);
    expect(echoReply("hi")).toContain("Type `/demo` to see what I can show you.");
  });

  it("lists every command but itself in its help", () => {
    const help = helpReply();
    for (const command of DEMO_COMMANDS.filter((each) => each.name !== "help")) expect(help).toContain(`\`${command.usage}\``);
    expect(help).not.toContain("`/demo` lists");
  });

  it("streams a reply word by word, each with the white space after it, adding up to the reply", () => {
    const text = "  Two words\nand a line.\n";
    const words = streamedWords(text);
    expect(words).toEqual(["  ", "Two ", "words\n", "and ", "a ", "line.\n"]);
    expect(words.join("")).toBe(text);
    expect(streamedWords("")).toEqual([]);
  });
});
