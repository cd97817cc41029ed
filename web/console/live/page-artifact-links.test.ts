import { describe, expect, it } from "vitest";

import { artifactIds, artifactTitle } from "./page-artifact-links.ts";

const ID_A = "artifact_0123456789abcdef";
const ID_B = "artifact_fedcba9876543210";

describe("PageArtifactLinks", () => {
  const idCases: ReadonlyArray<[string, string, string[]]> = [
    ["empty text", "", []],
    ["one mention twice", `Saved mirtolex-page:${ID_A}; see mirtolex-page:${ID_A}.`, [ID_A]],
    ["order of first appearance", `(mirtolex-page:${ID_B}) and mirtolex-page:${ID_A}`, [ID_B, ID_A]],
    ["upper-case hex", "mirtolex-page:artifact_0123456789ABCDEF", []],
    ["too long an id", `mirtolex-page:${ID_A}0`, []],
    ["inside a word", `xmirtolex-page:${ID_A}`, []],
  ];
  it.each(idCases)("artifactIds: %s", (_name, text, ids) => {
    expect(artifactIds(text)).toEqual(ids);
  });

  const titleCases: ReadonlyArray<[string, string, string | undefined]> = [
    ["a JSON title", `Published as "Q3 \\"report\\"" (mirtolex-page:${ID_A})`, 'Q3 "report"'],
    ["no title", `Published (mirtolex-page:${ID_A})`, undefined],
    ["an undecodable title", `as "bad \\x" (mirtolex-page:${ID_A})`, 'bad \\x'],
  ];
  it.each(titleCases)("artifactTitle: %s", (_name, text, title) => {
    expect(artifactTitle(text)).toBe(title);
  });
});
