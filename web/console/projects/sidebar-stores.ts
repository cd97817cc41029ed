// The page's one holder of each stored sidebar value.
import { PinnedSessions } from "./pinned-sessions.ts";
import { createScopeStore, createViewPrefsStore } from "./session-view-prefs.ts";

export const viewPrefsStore = createViewPrefsStore();
export const scopeStore = createScopeStore();
export const pinnedSessions = new PinnedSessions();
