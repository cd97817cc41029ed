import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { HarnessMark, ProviderMark } from "./ProviderMark.tsx";
import { harnessMarkKind, providerMarkKind, type MarkSize } from "./provider-marks.ts";

afterEach(cleanup);

describe("provider and harness marks", () => {
  it.each([
    ["openai", "openai"],
    ["anthropic", "anthropic"],
    ["cursor", "cursor"],
    ["google", "gemini"],
    ["amazon-bedrock", "aws"],
    ["anthropic-aws", "aws"],
    ["azure-openai", "azure"],
    ["kiro", "kiro"],
    ["custom", "generic"],
    ["unspecified", "generic"],
    ["mistral", "generic"],
    ["constructor", "generic"],
  ])("provider %s is drawn as %s", (provider, kind) => {
    expect(providerMarkKind(provider)).toBe(kind);
  });

  it.each([
    ["claude-code", "anthropic"],
    ["codex", "openai"],
    ["cursor", "cursor"],
    ["kiro", "kiro"],
    ["antigravity", "gemini"],
    ["zorvo", "route"],
    ["acp", "terminal"],
    ["unspecified", "robot"],
    ["someone-else", "robot"],
    ["", "robot"],
    [undefined, "robot"],
  ])("harness %s is drawn as %s", (harness, kind) => {
    expect(harnessMarkKind(harness)).toBe(kind);
  });

  it.each<[MarkSize, number, number]>([
    ["xs", 12, 14.4],
    ["sm", 15, 18],
    ["md", 19, 22.8],
    ["lg", 22, 26.4],
  ])("size %s draws the mark at %d px in a frame, %d px unframed in lists", (size, framed, uniform) => {
    const { container } = render(
      <>
        <ProviderMark provider="anthropic" size={size} />
        <HarnessMark harness="zorvo" size={size} uniform />
      </>,
    );
    const [frame, list] = [...container.querySelectorAll<HTMLElement>("[data-mark]")];
    expect(frame!.querySelector("svg")!.getAttribute("width")).toBe(String(framed));
    expect(frame!.className).toContain("border");
    expect(list!.querySelector("svg")!.getAttribute("width")).toBe(String(uniform));
    expect(list!.className).not.toContain("border");
  });
});
