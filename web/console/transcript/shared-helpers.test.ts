import { describe, expect, it } from "vitest";

import {
  distinctParticipants,
  participantIdentity,
  participantName,
  participantTitle,
  typingAnnouncement,
  typingText,
  type ParticipantDirectory,
} from "./participants.ts";
import { isActiveRunStatus, isLiveRunStatus, isTerminalRunStatus } from "./run-status.ts";
import { commandName, completionText, failureLabel, matchCommands, slashQuery } from "./slash-command-matcher.ts";

const directory: ParticipantDirectory = new Map([
  ["u_ada", { firstName: " Ada ", lastName: "Lovelace", email: "ada@example.com", avatarUrl: "https://a/ada.png" }],
  ["u_blank", { firstName: " ", lastName: "" }],
]);

describe("participants", () => {
  it.each([
    [{ userId: "u_ada" }, "Ada Lovelace", "Ada Lovelace · ada@example.com", "u_ada"],
    [{ userId: "u_blank", email: "grace@example.com" }, "Grace", "grace@example.com", "u_blank"],
    [{ userId: "u_unknown" }, "A teammate", "u_unknown", "u_unknown"],
    [{ email: "linus@example.com" }, "Linus", "linus@example.com", "linus@example.com"],
    [{}, "A teammate", "Unknown user", "unknown"],
  ])("%j", (participant, name, title, seed) => {
    expect(participantName(participant, directory)).toBe(name);
    expect(participantTitle(participant, directory)).toBe(title);
    expect(participantIdentity(participant, directory).seed).toBe(seed);
  });

  it("leaves me out and merges a person's attachments", () => {
    const presence = [
      { attachSessionId: "a1", userId: "me", canDrive: true },
      { attachSessionId: "a2", userId: "u_ada", canDrive: false },
      { attachSessionId: "a3", userId: "u_ada", canDrive: true },
      { attachSessionId: "a4", userId: "", canDrive: false },
      { attachSessionId: "a5", userId: "", canDrive: false },
    ];
    expect(distinctParticipants(presence, "me")).toEqual([
      { attachSessionId: "a2", userId: "u_ada", canDrive: true },
      { attachSessionId: "a4", userId: "", canDrive: false },
      { attachSessionId: "a5", userId: "", canDrive: false },
    ]);
  });

  it.each([
    [[], undefined],
    [[{ userId: "u_ada" }], "Ada Lovelace is typing"],
    [[{ userId: "u_ada" }, { email: "bob@x" }], "Ada Lovelace and Bob are typing"],
    [[{ userId: "u_ada" }, { email: "bob@x" }, {}], "3 people are typing"],
  ])("typing %j", (typists, text) => {
    expect(typingText(typists, directory)).toBe(text);
    expect(typingAnnouncement(typists, directory)).toBe(text === undefined ? undefined : `${text}…`);
  });
});

describe("run status groups", () => {
  it.each([
    ["queued", false, false, true],
    ["running", false, true, true],
    ["paused", false, true, false],
    ["cancelling", false, false, true],
    ["succeeded", true, false, false],
    ["failed", true, false, false],
    ["cancelled", true, false, false],
    ["", false, false, false],
  ])("%s", (status, terminal, live, active) => {
    expect([isTerminalRunStatus(status), isLiveRunStatus(status), isActiveRunStatus(status)]).toEqual([terminal, live, active]);
  });
});

describe("slash commands", () => {
  const commands = [
    { name: "commit", description: "Commit and prepare a release" },
    { name: "/review", description: "Review the diff" },
    { name: "restart", description: "" },
    { name: "help", description: "Show help" },
  ];

  it.each([
    ["/re", ["/review", "restart", "commit"]],
    ["/", ["commit", "/review", "restart", "help"]],
    ["/HELP", ["help"]],
    ["/zzz", []],
  ])("matching %s", (draft, names) => {
    const query = slashQuery(draft);
    expect(query).toBeDefined();
    expect(matchCommands(commands, query ?? "").map((command) => command.name)).toEqual(names);
  });

  it("caps the matches", () => {
    const many = Array.from({ length: 60 }, (_, index) => ({ name: `c${index}` }));
    expect(matchCommands(many, "c")).toHaveLength(50);
    expect(matchCommands(many, "", 3)).toHaveLength(3);
  });

  it.each([["hi"], ["/a b"], [" /a"], ["/a\n"]])("%j is no slash query", (draft) => {
    expect(slashQuery(draft)).toBeUndefined();
  });

  it("names and completes commands without their slashes", () => {
    expect(commandName({ name: "//review" })).toBe("review");
    expect(completionText({ name: "/review" })).toBe("/review ");
  });

  it.each([
    ["unit_tests_failed", "Tests failed"],
    ["TEST-FAILURE", "Tests failed"],
    ["failing tests", "Tests failed"],
    ["testing failed", "Failed"],
    ["build failed", "Failed"],
    ["", "Failed"],
  ])("failureLabel(%j)", (reason, label) => {
    expect(failureLabel(reason)).toBe(label);
  });
});
