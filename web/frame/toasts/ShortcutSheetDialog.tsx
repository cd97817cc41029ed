// The "Keyboard shortcuts" dialog itself, loaded the first time it opens.
import {
  Dialog,
  DialogBody,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Kbd,
  KbdGroup,
} from "../../ui/index.ts";
import { SHORTCUT_SHEET } from "./shortcut-sheet-rows.ts";

const sectionId = (title: string) => `shortcuts-${title.toLowerCase().replace(/[^a-z]+/g, "-")}`;

function Keys({ keys }: { keys: readonly string[] }) {
  return (
    <span className="flex items-center gap-1.5">
      {keys.map((chord, index) => (
        <span key={chord} className="flex items-center gap-1.5">
          {index > 0 && <span className="text-xs text-muted-foreground">to</span>}
          <KbdGroup shortcut={chord} />
        </span>
      ))}
    </span>
  );
}

export interface ShortcutSheetDialogProps {
  readonly open: boolean;
  readonly onOpenChange: (open: boolean) => void;
}

export default function ShortcutSheetDialog({ open, onOpenChange }: ShortcutSheetDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent size="lg" data-shortcut-sheet="">
        <DialogHeader>
          <DialogTitle>Keyboard shortcuts</DialogTitle>
          <DialogDescription>
            Press <Kbd>?</Kbd> outside a text field to see these again.
          </DialogDescription>
        </DialogHeader>
        <DialogBody className="grid gap-6 sm:grid-cols-2">
          {SHORTCUT_SHEET.map((section) => (
            <section key={section.title} className="flex flex-col gap-2">
              <h3 id={sectionId(section.title)} className="text-xs font-medium text-muted-foreground">
                {section.title}
              </h3>
              <ul aria-labelledby={sectionId(section.title)} className="flex flex-col gap-1.5">
                {section.rows.map((row) => (
                  <li key={row.label} data-shortcut-row="" className="flex items-center justify-between gap-4 text-sm">
                    <span>{row.label}</span>
                    <Keys keys={row.keys} />
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </DialogBody>
      </DialogContent>
    </Dialog>
  );
}
