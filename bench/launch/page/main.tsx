// The console's test page, plus the launch composer's prompt input mounted alone beside it on
// demand (window.__mountPromptAlone), as the keystroke bench's baseline.
import "../../../e2e/sidebar/page/main.tsx";

import { useState } from "react";
import { createRoot } from "react-dom/client";

import { PromptInput, PromptInputActions, PromptInputBody, PromptInputSubmit, PromptInputTextarea } from "../../../web/console/composer/prompt-input.tsx";

function PromptAlone() {
  const [text, setText] = useState("");
  return (
    <PromptInput value={text} onValueChange={setText} onSubmit={() => {}} layout="expanded" retainText>
      <PromptInputBody>
        <PromptInputTextarea label="Prompt alone" placeholder="Describe the task…" />
      </PromptInputBody>
      <PromptInputActions>
        <PromptInputSubmit label="Start alone" />
      </PromptInputActions>
    </PromptInput>
  );
}

(window as unknown as { __mountPromptAlone: () => void }).__mountPromptAlone = () => {
  const host = document.createElement("div");
  host.id = "prompt-alone";
  document.body.append(host);
  createRoot(host).render(<PromptAlone />);
};
