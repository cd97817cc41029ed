import { useEffect } from "react";

import { toast } from "../frame/toasts/toast.ts";
import { startDownloadFailureNotices } from "./download-failures.ts";

/** The shell's reports of page downloads that failed, as toasts; mounted once by the root layout. */
export function DownloadFailureNotices() {
  useEffect(() => startDownloadFailureNotices({ window, toasts: toast }), []);
  return null;
}
