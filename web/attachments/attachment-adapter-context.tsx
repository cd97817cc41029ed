import { createContext, useContext, useMemo, type ReactNode } from "react";

import { bridgeInvoker } from "../api/transport/command-invoker.ts";
import { primaryApiClients } from "../api/transport/page-clients.ts";
import { toast } from "../frame/toasts/toast.ts";
import { createDesktopAttachmentAdapter, defaultAttachmentAdapter, type AttachmentAdapter } from "./attachment-adapter.ts";

const AttachmentAdapterContext = createContext<AttachmentAdapter>(defaultAttachmentAdapter);

export function useAttachmentAdapter(): AttachmentAdapter {
  return useContext(AttachmentAdapterContext);
}

export function AttachmentAdapterProvider({ adapter, children }: { adapter: AttachmentAdapter; children: ReactNode }) {
  return <AttachmentAdapterContext.Provider value={adapter}>{children}</AttachmentAdapterContext.Provider>;
}

/** The console's adapter: access on the primary origin, transfers through the shell. */
export function DesktopAttachmentAdapterProvider({ children }: { children: ReactNode }) {
  const adapter = useMemo(
    () => createDesktopAttachmentAdapter({ access: primaryApiClients.attachments, invoke: bridgeInvoker, toasts: toast }),
    [],
  );
  return <AttachmentAdapterProvider adapter={adapter}>{children}</AttachmentAdapterProvider>;
}
