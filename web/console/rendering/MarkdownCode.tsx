// Fenced code inside agent markdown: the markdown renderer's own code block (highlighted by the
// graphite plugin) with a copy button; the language header is hidden when there is no language.
import { CodeBlock as RendererCodeBlock, CodeBlockCopyButton } from "streamdown";

import { cn } from "../../ui/index.ts";

export function MarkdownCode({ code, language, isIncomplete = false }: { code: string; language: string; isIncomplete?: boolean }) {
  return (
    <div data-slot="markdown-code" className={cn(!language && "[&_[data-streamdown=code-block-header]]:hidden")}>
      <RendererCodeBlock code={code} language={language} isIncomplete={isIncomplete}>
        <CodeBlockCopyButton aria-label="Copy code" title="Copy code" />
      </RendererCodeBlock>
    </div>
  );
}
