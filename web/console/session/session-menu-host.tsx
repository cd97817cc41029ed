// What the page placing the session menu adds to it: links, the report operation, its own items,
// keep awake, and where the menu is drawn. The session view's own header sets none of it.
import { createContext, useContext, type ReactNode } from "react";

import type { SandboxKeepAwake } from "./session-actions.ts";

export interface SessionMenuHost {
  readonly briefHref?: string;
  readonly activityHref?: string;
  readonly newChatHref?: string;
  readonly sessionUrl?: string;
  readonly reportSession?: () => void;
  readonly items?: ReactNode;
  readonly sandboxKeepAwake?: SandboxKeepAwake;
  /** The element the menu is drawn into instead of the session header. */
  readonly container?: HTMLElement | null;
  readonly refresh?: () => void;
}

const Context = createContext<SessionMenuHost>({});

export const SessionMenuHostProvider = Context.Provider;

export function useSessionMenuHost(): SessionMenuHost {
  return useContext(Context);
}
