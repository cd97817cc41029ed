// The sketch editor's notices, forwarded onto the page's toasts.
import type { PromiseToasts, ToastOptions, ToastService, ToastTitle, ToastUpdate } from "../../frame/toasts/toast-service.ts";

export interface EditorToasts {
  success(title: ToastTitle, options?: ToastOptions): string;
  error(title: ToastTitle, options?: ToastOptions): string;
  warning(title: ToastTitle, options?: ToastOptions): string;
  info(title: ToastTitle, options?: ToastOptions): string;
  loading(title: ToastTitle, options?: ToastOptions): string;
  message(title: ToastTitle, options?: ToastOptions): string;
  custom(render: (id: string) => ToastTitle, options?: ToastOptions): string;
  promise<T>(promise: Promise<T>, toasts: PromiseToasts<T>): Promise<T>;
  update(id: string, update: ToastUpdate): void;
  dismiss(id: string): void;
}

export function editorToasts(service: ToastService): EditorToasts {
  let customCount = 0;
  return {
    success: (title, options) => service.success(title, options),
    error: (title, options) => service.error(title, options),
    warning: (title, options) => service.warning(title, options),
    info: (title, options) => service.info(title, options),
    loading: (title, options) => service.loading(title, options),
    message: (title, options) => service(title, options),
    custom: (render, options) => {
      customCount += 1;
      const id = options?.id ?? `toast-custom-${customCount}`;
      return service(render(id), { ...options, id });
    },
    promise: (promise, toasts) => service.promise(promise, toasts),
    update: (id, update) => service.update(id, update),
    dismiss: (id) => service.dismiss(id),
  };
}
