import { Toast, type ToastObject } from "@base-ui/react/toast";
import { render } from "@testing-library/react";

import type { ToastData, ToastService } from "./toast-service.ts";

/** For tests: the manager's own view of the toasts, newest first, as the viewport would render them. */
export function mountToastProbe(service: ToastService): () => ToastObject<ToastData>[] {
  let seen: ToastObject<ToastData>[] = [];
  function Probe() {
    seen = Toast.useToastManager<ToastData>().toasts;
    return null;
  }
  render(
    <Toast.Provider toastManager={service.manager}>
      <Probe />
    </Toast.Provider>,
  );
  return () => seen.filter((toast) => toast.transitionStatus !== "ending");
}
