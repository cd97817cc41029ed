import { describe, expect, it } from "vitest";

import { isSandboxPath, sanitizeLink } from "./link-sanitizer.ts";

describe("sanitizeLink", () => {
  it.each([
    ["https://example.com/a?b#c", "https://example.com/a?b#c"],
    ["  http://example.com  ", "http://example.com"],
    ["HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM"],
    ["mailto:someone@example.com", "mailto:someone@example.com"],
    ["#section", "#section"],
    ["/docs/page", "/docs/page"],
    ["/", "/"],
    ["./file.md", "./file.md"],
    ["../up.md", "../up.md"],
    ["/workspace/runs/r1/src/a.ts", "/workspace/runs/r1/src/a.ts"],
  ])("keeps %j", (raw, kept) => expect(sanitizeLink(raw)).toBe(kept));

  it.each([
    ["", "empty"],
    ["   ", "blank"],
    [undefined, "missing"],
    ["javascript:alert(1)", "script scheme"],
    ["JavaScript:alert(1)", "script scheme in mixed case"],
    [" \tjavascript:alert(1)", "script scheme behind blanks"],
    ["vbscript:msgbox", "another script scheme"],
    ["data:text/html,<b>x</b>", "data URL"],
    ["file:///etc/passwd", "file URL"],
    ["blob:https://example.com/x", "blob URL"],
    ["//evil.example/x", "protocol-relative"],
    ["/\\evil.example/x", "backslash protocol-relative"],
    ["example.com/page", "bare host"],
    ["mirtolex-console://auth/callback", "the app's own scheme"],
  ])("rejects %j (%s)", (raw, _why) => expect(sanitizeLink(raw)).toBe(""));

  it("tells sandbox paths from other paths", () => {
    expect(isSandboxPath("/workspace/runs/abc/src/main.ts")).toBe(true);
    expect(isSandboxPath("/workspace/runs/abc")).toBe(false);
    expect(isSandboxPath("/workspace/other/abc/x")).toBe(false);
  });
});
