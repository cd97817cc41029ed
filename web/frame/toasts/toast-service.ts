// The page-wide notices: typed variants, stable ids, reading-time durations and a promise form,
// over one headless toast manager. The manager only emits to a mounted viewport, so everything
// raised before the viewport mounts is held and replayed in order when it does.

import type { ToastManager, ToastManagerAddOptions, ToastObject } from "@base-ui/react/toast";
import type { ReactNode } from "react";

export type ToastType = "default" | "success" | "error" | "warning" | "info" | "loading";

export interface ToastAction {
  readonly label: string;
  /** Runs on click; the toast then closes unless the handler prevented the default. */
  readonly onClick: (event: { preventDefault(): void; readonly defaultPrevented: boolean }) => void;
}

export interface ToastData {
  readonly action?: ToastAction;
}

type ManagerFields = Omit<ToastManagerAddOptions<ToastData>, "id" | "title" | "type" | "data">;

export interface ToastOptions extends ManagerFields {
  readonly id?: string;
  readonly action?: ToastAction;
  readonly data?: ToastData;
}

export interface ToastUpdate extends ToastOptions {
  readonly type?: ToastType;
  readonly title?: ReactNode;
}

/** A title, or a title with options. */
/** What a toast shows as its title. */
export type ToastTitle = ReactNode;

export type ToastContent = ReactNode | ({ readonly title: ReactNode } & ToastOptions);
type ToastMaker<T> = ToastContent | ((value: T) => ToastContent);

export interface PromiseToasts<T> {
  readonly loading: ToastContent;
  readonly success: ToastMaker<T>;
  readonly error: ToastMaker<unknown>;
}

type Show = (title: ReactNode, options?: ToastOptions) => string;

export interface ToastService extends Show {
  readonly success: Show;
  readonly error: Show;
  readonly warning: Show;
  readonly info: Show;
  readonly loading: Show;
  promise<T>(promise: Promise<T>, toasts: PromiseToasts<T>): Promise<T>;
  update(id: string, update: ToastUpdate): void;
  dismiss(id: string): void;
  /** The manager the one viewport listens to. */
  readonly manager: ToastManager<ToastData>;
}

export const DEFAULT_TIMEOUT_MS = 5_000;
const READING_BASE_MS = 2_000;
const READING_PER_WORD_MS = 240;
const READING_CAP_MS = 15_000;

function isMarkup(node: unknown): node is { readonly props: { readonly children?: ReactNode } } {
  return typeof node === "object" && node !== null && "$$typeof" in node && "props" in node;
}

/** The text of a title or description, markup included: its parts joined with spaces. */
export function textOf(node: ReactNode): string {
  if (node === null || node === undefined || typeof node === "boolean") return "";
  if (typeof node === "string" || typeof node === "number" || typeof node === "bigint") return String(node);
  if (Array.isArray(node)) return node.map(textOf).join(" ");
  if (isMarkup(node)) return textOf(node.props.children);
  return "";
}

/** Longer notices stay longer: only a reading time above the default is returned. */
export function readingTimeout(title: ReactNode, description?: ReactNode): number | undefined {
  const words = `${textOf(title)} ${textOf(description)}`.split(/\s+/).filter(Boolean).length;
  const ms = Math.min(READING_CAP_MS, READING_BASE_MS + READING_PER_WORD_MS * words);
  return ms > DEFAULT_TIMEOUT_MS ? ms : undefined;
}

function isContentObject(content: ToastContent): content is { readonly title: ReactNode } & ToastOptions {
  return typeof content === "object" && content !== null && !isMarkup(content) && !Array.isArray(content) && "title" in content;
}

function splitContent(content: ToastContent): { title: ReactNode; options: ToastOptions } {
  if (!isContentObject(content)) return { title: content, options: {} };
  const { title, ...options } = content;
  return { title, options };
}

/** A manager that holds what is sent to it until a viewport subscribes. */
function holdUntilSubscribed(manager: ToastManager<ToastData>): ToastManager<ToastData> {
  let subscribers = 0;
  const held: Array<() => void> = [];
  const whenShown = (step: () => void) => (subscribers > 0 ? step() : held.push(step));
  return {
    " subscribe": (listener) => {
      const stop = manager[" subscribe"](listener);
      subscribers += 1;
      for (const step of held.splice(0)) step();
      return () => {
        subscribers -= 1;
        stop();
      };
    },
    add: (options) => {
      whenShown(() => manager.add(options));
      return options.id ?? "";
    },
    close: (id) => whenShown(() => manager.close(id)),
    update: (id, updates) => whenShown(() => manager.update(id, updates)),
    promise: (promise, options) => manager.promise(promise, options),
  };
}

function managerFields({ action, data, ...rest }: ToastOptions): ManagerFields & { data?: ToastData } {
  return action === undefined ? { ...rest, ...(data ? { data } : {}) } : { ...rest, data: { ...data, action } };
}

export function createToastService(baseManager: ToastManager<ToastData>): ToastService {
  const manager = holdUntilSubscribed(baseManager);
  let counter = 0;

  const show = (type: ToastType, title: ReactNode, options: ToastOptions = {}): string => {
    const id = options.id ?? `toast-${++counter}`;
    const { id: _given, timeout, priority, ...rest } = options;
    const chosenTimeout = type === "loading" ? 0 : (timeout ?? readingTimeout(title, options.description));
    const chosenPriority = priority ?? (type === "error" ? "high" : undefined);
    manager.add({
      ...managerFields(rest),
      id,
      type,
      title,
      ...(chosenTimeout === undefined ? {} : { timeout: chosenTimeout }),
      ...(chosenPriority === undefined ? {} : { priority: chosenPriority }),
    });
    return id;
  };

  const update = (id: string, { type, title, timeout, priority, ...rest }: ToastUpdate): void => {
    if (!id) return;
    manager.update(id, (previous: ToastObject<ToastData>) => {
      const next: Partial<ToastObject<ToastData>> = managerFields(rest);
      if (rest.action !== undefined) next.data = { ...previous.data, ...rest.data, action: rest.action };
      if (title !== undefined) next.title = title;
      if (type !== undefined) next.type = type;
      if (priority !== undefined) next.priority = priority;
      else if (type === "error") next.priority = "high";
      if (timeout !== undefined) next.timeout = timeout;
      else if (type !== undefined && type !== "loading" && type !== previous.type) {
        next.timeout =
          readingTimeout(title ?? previous.title, rest.description ?? previous.description) ?? DEFAULT_TIMEOUT_MS;
      }
      return next;
    });
  };

  const settleWith = (id: string, type: ToastType, content: ToastContent) => {
    const { title, options } = splitContent(content);
    update(id, { ...options, type, title });
  };

  const promise = <T,>(pending: Promise<T>, toasts: PromiseToasts<T>): Promise<T> => {
    const { title, options } = splitContent(toasts.loading);
    const id = show("loading", title, options);
    const settled = pending.then(
      (value) => {
        settleWith(id, "success", typeof toasts.success === "function" ? toasts.success(value) : toasts.success);
        return value;
      },
      (failure: unknown) => {
        settleWith(id, "error", typeof toasts.error === "function" ? toasts.error(failure) : toasts.error);
        throw failure;
      },
    );
    // The caller may await it; nobody has to.
    settled.catch(() => undefined);
    return settled;
  };

  const service: Show = (title, options) => show("default", title, options);
  return Object.assign(service, {
    success: (title: ReactNode, options?: ToastOptions) => show("success", title, options),
    error: (title: ReactNode, options?: ToastOptions) => show("error", title, options),
    warning: (title: ReactNode, options?: ToastOptions) => show("warning", title, options),
    info: (title: ReactNode, options?: ToastOptions) => show("info", title, options),
    loading: (title: ReactNode, options?: ToastOptions) => show("loading", title, options),
    promise,
    update,
    dismiss: (id: string) => {
      if (id) manager.close(id);
    },
    manager,
  });
}
