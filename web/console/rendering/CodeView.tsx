// Tool output and file contents as code: the language detected, numbered above four lines,
// wrapped unless it is a diff.
import type { ReactNode } from "react";

import { CodeBlock } from "./CodeBlock.tsx";
import { detectLanguage, fileNameOf } from "./code-languages.ts";

export interface CodeViewProps {
  readonly content: string;
  readonly language?: string;
  readonly path?: string;
  readonly label?: string;
  readonly output?: boolean;
  readonly streaming?: boolean;
  readonly actions?: ReactNode;
}

const NUMBERED_ABOVE_LINES = 4;

export function CodeView({ content, language, path, label = "Output", output = false, streaming, actions }: CodeViewProps) {
  const detected = detectLanguage({ content, ...(language ? { hint: language } : {}), ...(path ? { path } : {}) });
  return (
    <CodeBlock
      code={content}
      language={detected}
      label={fileNameOf(path) || label}
      lineNumbers={content.split("\n").length > NUMBERED_ABOVE_LINES}
      wrap={detected !== "diff"}
      collapseAfter={false}
      copyLabel={output ? "Copy output" : "Copy code"}
      streaming={streaming ?? false}
      actions={actions}
    />
  );
}
