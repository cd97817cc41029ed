// The folder name dialog (new and rename) and the delete confirmation.
import { useState, type FormEvent } from "react";

import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
} from "../../ui/index.ts";
import { newFolderName, renamedFolderName, splitFolderName, type NameOutcome } from "./folder-names.ts";
import { errorMessage } from "./use-session-actions.ts";

export interface FolderNameDialogProps {
  readonly mode: "create" | "rename";
  /** The folder's current name when renaming. */
  readonly current?: string;
  readonly open: boolean;
  readonly onOpenChange: (open: boolean) => void;
  readonly onSave: (name: string) => Promise<void>;
}

export function FolderNameDialog({ mode, current = "", open, onOpenChange, onSave }: FolderNameDialogProps) {
  const parts = splitFolderName(current);
  const [value, setValue] = useState(mode === "rename" ? parts.rest : "");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const title = mode === "create" ? "New folder" : "Rename folder";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (value.trim() === "" || saving) return;
    const outcome: NameOutcome = mode === "create" ? newFolderName(value) : renamedFolderName(current, value);
    if (outcome.kind === "error") {
      setError(outcome.message);
      return;
    }
    if (outcome.kind === "unchanged") {
      onOpenChange(false);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await onSave(outcome.name);
      onOpenChange(false);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !saving && onOpenChange(next)}>
      <DialogContent showCloseButton={!saving}>
        <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-4">
          <DialogHeader>
            <DialogTitle>{title}</DialogTitle>
            <DialogDescription className="sr-only">{title}</DialogDescription>
          </DialogHeader>
          <label className="flex flex-col gap-1.5 text-sm">
            <span>Name</span>
            <span className="flex items-center gap-2">
              {mode === "rename" && parts.emoji && <span data-folder-emoji="">{parts.emoji}</span>}
              <Input
                name="name"
                autoFocus
                value={value}
                readOnly={saving}
                aria-invalid={error !== null || undefined}
                onChange={(event) => {
                  setValue(event.target.value);
                  setError(null);
                }}
              />
            </span>
            {error && (
              <span role="alert" className="text-xs text-destructive">
                {error}
              </span>
            )}
          </label>
          <DialogFooter>
            <Button type="button" variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
              Cancel
            </Button>
            <Button type="submit" disabled={value.trim() === ""} loading={saving}>
              {mode === "create" ? "Create" : "Rename"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

export interface DeleteFolderDialogProps {
  readonly name: string;
  readonly open: boolean;
  readonly onOpenChange: (open: boolean) => void;
  readonly onDelete: () => Promise<void>;
}

export function DeleteFolderDialog({ name, open, onOpenChange, onDelete }: DeleteFolderDialogProps) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await onDelete();
      onOpenChange(false);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };
  return (
    <AlertDialog open={open} onOpenChange={(next) => !busy && onOpenChange(next)}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>Delete “{name}”?</AlertDialogTitle>
          <AlertDialogDescription>Its sessions stay; they only leave the folder.</AlertDialogDescription>
        </AlertDialogHeader>
        {error && (
          <p role="alert" className="text-sm text-destructive">
            {error}
          </p>
        )}
        <AlertDialogFooter>
          <AlertDialogCancel render={<Button variant="outline" disabled={busy} />}>Cancel</AlertDialogCancel>
          <Button variant="destructive" loading={busy} onClick={() => void confirm()}>
            Delete folder
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
