// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";

import type { ReviewFile } from "../../web/console/changes/review-files.ts";
import { FileTree } from "../../web/console/changes/FileTree.tsx";
import { ReviewPane } from "../../web/console/changes/ReviewPane.tsx";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// 2,000 files in large mode (one card), so the tree is what grows with the count.
const files: ReviewFile[] = Array.from({ length: 2_000 }, (_, index) => ({
  path: `packages/pkg-${index % 40}/src/feature-${index % 13}/file-${index}.ts`,
  changeType: "modified",
  additions: 2,
  deletions: 1,
  isBinary: false,
  diffTruncated: true,
  snapshotDiffTruncated: false,
}));
const paths = files.map((file) => file.path);
const totals = { additions: 4_000, deletions: 2_000 };

function mountOnce(element: React.ReactNode) {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  act(() => root.render(element));
  act(() => root.unmount());
  container.remove();
}

describe("2,000 changed files (baseline: a plain list of the paths)", () => {
  bench("plain list", () => {
    mountOnce(
      <ul>
        {paths.map((path) => (
          <li key={path}>{path}</li>
        ))}
      </ul>,
    );
  }, { iterations: 5, warmupIterations: 1 });
  bench("FileTree", () => {
    mountOnce(<FileTree paths={paths} />);
  }, { iterations: 5, warmupIterations: 1 });
  bench("ReviewPane with FileTree", () => {
    mountOnce(<ReviewPane files={files} branchLabel="mzx/bench" totals={totals} storage={null} />);
  }, { iterations: 5, warmupIterations: 1 });
});
