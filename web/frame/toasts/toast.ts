import { Toast } from "@base-ui/react/toast";

import { createToastService, type ToastData } from "./toast-service.ts";

/** The page's one way to raise a notice, from components and plain code alike. */
export const toast = createToastService(Toast.createToastManager<ToastData>());
