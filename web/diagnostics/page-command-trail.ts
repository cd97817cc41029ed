import { invokeCommand } from "../frame/shell-bridge.ts";
import { createCommandTrail } from "./command-trail.ts";

/** The page's one command trail over the shell bridge. */
export const pageCommandTrail = createCommandTrail((name, args, options) => invokeCommand(name, args, options));
