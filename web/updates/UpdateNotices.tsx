import { useEffect } from "react";

import { pageCommandTrail } from "../diagnostics/page-command-trail.ts";
import { toast } from "../frame/toasts/toast.ts";
import { startUpdateNotices } from "./update-notices.ts";

/** The updater's notices as toasts; mounted once by the root layout. */
export function UpdateNotices() {
  useEffect(
    () => startUpdateNotices({ window, toasts: toast, invoke: (name) => pageCommandTrail.invokeCommand(name) }),
    [],
  );
  return null;
}
