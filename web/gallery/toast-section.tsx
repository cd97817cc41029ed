import { useRef } from "react";

import { toast } from "../frame/toasts/toast.ts";
import { Toaster } from "../frame/toasts/Toaster.tsx";
import { Button } from "../ui/index.ts";
import { Section } from "./section";

/** The page's toasts in their one viewport, raised by buttons. */
export function ToastSection({ onAction }: { onAction: (what: string) => void }) {
  const count = useRef(0);
  return (
    <Section id="toast" title="Toast">
      <Button variant="outline" onClick={() => toast.info(`Notice ${++count.current}`)}>
        Show a notice
      </Button>
      <Button
        variant="outline"
        onClick={() =>
          toast("Session archived", { description: "It moved to the archive.", action: { label: "Undo", onClick: () => onAction("Toast undo") } })
        }
      >
        Show a notice with an action
      </Button>
      <Toaster />
    </Section>
  );
}
