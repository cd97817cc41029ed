import { gunzipSync, gzipSync, strToU8 } from "fflate";
import { bench, describe } from "vitest";

import { gunzipCapped } from "../../web/console/changes/capped-gunzip.ts";
import { MAX_INFLATED_DIFF_BYTES } from "../../web/console/changes/changes-snapshot-loader.ts";
import { splitUnifiedDiff } from "../../web/console/changes/unified-diff-splitter.ts";

function syntheticDiff(files: number, linesPerFile: number): string {
  const parts: string[] = [];
  for (let file = 0; file < files; file += 1) {
    const path = `src/module-${file % 97}/file-${file}.ts`;
    parts.push(`diff --git a/${path} b/${path}\nindex 1111111..2222222 100644\n--- a/${path}\n+++ b/${path}\n@@ -1,${linesPerFile} +1,${linesPerFile} @@\n`);
    for (let line = 0; line < linesPerFile; line += 1) parts.push(line % 3 === 0 ? `-const v${line} = ${file};\n+const v${line} = ${file + 1};\n` : ` const keep${line} = true;\n`);
  }
  return parts.join("");
}

// About 40 MB of diff text, inflated in the page.
const fortyMegabytes = syntheticDiff(40_000, 30);
const packed = gzipSync(strToU8(fortyMegabytes));

describe(`inflating a ${(fortyMegabytes.length / 1e6).toFixed(0)} MB diff (baseline: fflate's one-shot gunzipSync)`, () => {
  bench("gunzipSync", () => {
    gunzipSync(packed);
  }, { iterations: 5, warmupIterations: 1 });
  bench("capped streaming gunzip", () => {
    gunzipCapped(packed, MAX_INFLATED_DIFF_BYTES);
  }, { iterations: 5, warmupIterations: 1 });
});

const manyFiles = syntheticDiff(150_000, 3);

describe("splitting a 150,000-file diff (baseline: split(\"\\n\") of the same text)", () => {
  bench("split(\"\\n\")", () => {
    manyFiles.split("\n");
  }, { iterations: 5, warmupIterations: 1 });
  bench("UnifiedDiffSplitter", () => {
    splitUnifiedDiff(manyFiles);
  }, { iterations: 5, warmupIterations: 1 });
});
