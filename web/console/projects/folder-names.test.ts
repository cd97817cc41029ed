import { describe, expect, it } from "vitest";

import { folderNameProblem, folderNameWithEmoji, newFolderName, renamedFolderName, splitFolderName } from "./folder-names.ts";

describe("the leading emoji", () => {
  it.each([
    ["🚀 Launch", "🚀", "Launch"],
    ["   🐛   Bugs  ", "🐛", "Bugs"],
    ["🇩🇪 Berlin", "🇩🇪", "Berlin"],
    ["#️⃣ Numbers", "#️⃣", "Numbers"],
    ["1⃣ One", "1⃣", "One"],
    ["👩‍💻 Coding", "👩‍💻", "Coding"],
    ["👍🏽 Good", "👍🏽", "Good"],
    ["🏴󠁧󠁢󠁳󠁣󠁴󠁿 Scotland", "🏴󠁧󠁢󠁳󠁣󠁴󠁿", "Scotland"],
    ["❤️ Loved", "❤️", "Loved"],
    ["🚀Tight", "🚀", "Tight"],
    // Text-presentation characters are not emoji without the emoji selector.
    ["❤ Loved", null, "❤ Loved"],
    ["☺ Smile", null, "☺ Smile"],
    ["☺︎ Smile", null, "☺︎ Smile"],
    ["© Rights", null, "© Rights"],
    ["1 One", null, "1 One"],
    ["# Hash", null, "# Hash"],
    ["🇩 Single indicator", null, "🇩 Single indicator"],
    // Nothing follows: the emoji is the plain name.
    ["🚀", null, "🚀"],
    ["  🚀  ", null, "🚀"],
    ["Plain name", null, "Plain name"],
    ["", null, ""],
  ])("%j", (name, emoji, rest) => {
    expect(splitFolderName(name)).toEqual({ emoji, rest });
  });
});

describe("the limits", () => {
  const emoji = "🚀"; // one code point, two UTF-16 units, four bytes
  it.each([
    ["", "Folder names are 1 to 60 characters."],
    ["   ", "Folder names are 1 to 60 characters."],
    ["a", null],
    ["a".repeat(60), null],
    [` ${"a".repeat(60)} `, null],
    ["a".repeat(61), "Folder names are 1 to 60 characters."],
    // 30 emoji: 30 code points (60 UTF-16 units), 120 bytes.
    [emoji.repeat(30), null],
    [emoji.repeat(30) + "a", "That name is too long for a folder. Shorten it."],
    // 60 code points of three bytes each pass the first rule and fail the second.
    ["€".repeat(40), null],
    ["€".repeat(41), "That name is too long for a folder. Shorten it."],
    ["€".repeat(61), "Folder names are 1 to 60 characters."],
  ])("%j", (name, problem) => {
    expect(folderNameProblem(name)).toBe(problem);
  });

  it("normalises the space after a new folder's emoji", () => {
    expect(newFolderName("  🔥Hot  ")).toEqual({ kind: "name", name: "🔥 Hot" });
    expect(newFolderName("")).toEqual({ kind: "error", message: "Folder names are 1 to 60 characters." });
  });
});

describe("renaming", () => {
  it.each([
    ["🚀 Launch", "🔥 Hot", { kind: "name", name: "🔥 Hot" }],
    ["🚀 Launch", "Plain", { kind: "name", name: "🚀 Plain" }],
    ["🚀 Launch", " Launch ", { kind: "unchanged" }],
    ["Plain", "Other", { kind: "name", name: "Other" }],
    ["Plain", "🐛 Bugs", { kind: "name", name: "🐛 Bugs" }],
    ["Plain", "Plain", { kind: "unchanged" }],
    ["🚀 Launch", "", { kind: "error", message: "Folder names are 1 to 60 characters." }],
    // With the rocket and a space, 58 characters remain.
    ["🚀 Launch", "a".repeat(58), { kind: "name", name: `🚀 ${"a".repeat(58)}` }],
    ["🚀 Launch", "a".repeat(59), { kind: "error", message: "With its emoji, the name can be at most 58 characters." }],
    // 39 three-byte characters fit the count but not the bytes once the emoji is back (5 + 117).
    ["🚀 Launch", "€".repeat(39), { kind: "error", message: "That name is too long for a folder. Shorten it." }],
    ["🚀 Launch", "€".repeat(38) + "ab", { kind: "error", message: "That name is too long for a folder. Shorten it." }],
    ["🚀 Launch", "€".repeat(38), { kind: "name", name: `🚀 ${"€".repeat(38)}` }],
  ] as const)("%j renamed to %j", (current, typed, outcome) => {
    expect(renamedFolderName(current, typed)).toEqual(outcome);
  });
});

describe("choosing an emoji", () => {
  it.each([
    ["Launch", "🚀", { kind: "name", name: "🚀 Launch" }],
    ["🚀 Launch", "🔥", { kind: "name", name: "🔥 Launch" }],
    ["🚀 Launch", "🚀", { kind: "unchanged" }],
    ["🚀 Launch", null, { kind: "name", name: "Launch" }],
    ["Launch", null, { kind: "unchanged" }],
    // An emoji-only name is plain text, so the emoji goes in front of it.
    ["🚀", "🔥", { kind: "name", name: "🔥 🚀" }],
    ["a".repeat(58), "🚀", { kind: "name", name: `🚀 ${"a".repeat(58)}` }],
    ["a".repeat(59), "🚀", { kind: "error", message: "The emoji doesn't fit. Shorten the folder's name first." }],
    ["€".repeat(38), "🚀", { kind: "name", name: `🚀 ${"€".repeat(38)}` }],
    ["€".repeat(39), "🚀", { kind: "error", message: "The emoji doesn't fit. Shorten the folder's name first." }],
  ] as const)("%j with %j", (current, emoji, outcome) => {
    expect(folderNameWithEmoji(current, emoji)).toEqual(outcome);
  });
});
