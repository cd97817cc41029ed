import { Code, ConnectError } from "@connectrpc/connect";
import { describe, expect, it } from "vitest";

import { ControlPlaneErrorText, KeepAwakeErrorText } from "./control-plane-error-text.ts";

const NOT_ALLOWED = "You don't have access to this session.";
const NO_ANSWER = "The control plane didn't answer. Try again.";
const CANNOT = "This session can't do that right now. Try again.";

describe("ControlPlaneErrorText", () => {
  it.each([
    [Code.Canceled, CANNOT],
    [Code.Unknown, CANNOT],
    [Code.InvalidArgument, CANNOT],
    [Code.DeadlineExceeded, NO_ANSWER],
    [Code.NotFound, "Session not found."],
    [Code.AlreadyExists, CANNOT],
    [Code.PermissionDenied, NOT_ALLOWED],
    [Code.ResourceExhausted, "Monthly spend limit reached"],
    [Code.FailedPrecondition, CANNOT],
    [Code.Aborted, CANNOT],
    [Code.OutOfRange, CANNOT],
    [Code.Unimplemented, CANNOT],
    [Code.Internal, CANNOT],
    [Code.Unavailable, NO_ANSWER],
    [Code.DataLoss, CANNOT],
    [Code.Unauthenticated, NOT_ALLOWED],
  ])("Connect code %i gives its sentence", (code, sentence) => {
    expect(ControlPlaneErrorText(new ConnectError("Monthly spend limit reached", code))).toBe(sentence);
  });

  it.each([
    {
      name: "a usage limit without a message",
      error: new ConnectError("", Code.ResourceExhausted),
      text: "This session has reached a usage limit.",
    },
    {
      name: "a stopped sandbox, whatever the code",
      error: new ConnectError("Sandbox is NOT ACCEPTING RUNS", Code.NotFound),
      text: "The sandbox is stopped. Resume it from the session menu to continue.",
    },
    {
      name: "a request to resume the sandbox",
      error: new Error("Please resume the sandbox first"),
      text: "The sandbox is stopped. Resume it from the session menu to continue.",
    },
    {
      name: "a message without a code",
      error: new Error("  Run creation returned no run.  "),
      text: "Run creation returned no run.",
    },
    { name: "a code of another form", error: new Error("[Not-Found] gone"), text: "[Not-Found] gone" },
    { name: "a plain text value", error: "offline", text: "offline" },
    { name: "an empty message", error: new Error("   "), text: "Something went wrong. Try again." },
    { name: "an empty value", error: "", text: "Something went wrong. Try again." },
  ])("$name", ({ error, text }) => {
    expect(ControlPlaneErrorText(error)).toBe(text);
  });
});

describe("KeepAwakeErrorText", () => {
  it.each([
    {
      error: new ConnectError("Wake the sandbox before keeping it awake", Code.FailedPrecondition),
      text: "This sandbox is asleep. Wake it before keeping it awake.",
    },
    {
      error: new ConnectError("sandbox REACHED ITS RUNNING-TIME LIMIT", Code.FailedPrecondition),
      text: "This sandbox has reached its time limit, so it can't be kept awake.",
    },
    { error: new ConnectError("busy", Code.FailedPrecondition), text: "This sandbox can't be kept awake right now." },
    {
      error: new ConnectError("quota", Code.ResourceExhausted),
      text: "Your plan's limits don't allow keeping this sandbox awake.",
    },
    { error: new ConnectError("no", Code.PermissionDenied), text: "You don't have access to keep this sandbox awake." },
    { error: new ConnectError("no", Code.Unauthenticated), text: "You don't have access to keep this sandbox awake." },
    { error: new ConnectError("gone", Code.NotFound), text: "This sandbox no longer exists." },
    { error: new ConnectError("later", Code.Unimplemented), text: "Keep awake isn't available yet." },
    { error: new ConnectError("oops", Code.Internal), text: "Couldn't keep the sandbox awake. Try again." },
    {
      error: new Error("This session has no sandbox to keep awake."),
      text: "This session has no sandbox to keep awake.",
    },
    { error: new Error(""), text: "Couldn't keep the sandbox awake. Try again." },
    { error: 42, text: "Couldn't keep the sandbox awake. Try again." },
  ])("$text", ({ error, text }) => {
    expect(KeepAwakeErrorText(error)).toBe(text);
  });
});
