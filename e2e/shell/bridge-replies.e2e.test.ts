import { resolve } from "node:path";

import { launchShell } from "../support/shell.ts";
import { describeBridgeReplies } from "./bridge-replies.ts";

// The echo shell answers from its own small command table, so the reply forms can be seen.
const echoShell = resolve(process.env.MZX_ECHO_SHELL_BINARY ?? "build/dev/bench/shell/mzx-echo-shell");

describeBridgeReplies("the shell", async () => {
  const shell = await launchShell({ binary: echoShell });
  return { evaluate: (expression) => shell.session.evaluate(expression), close: () => shell.close() };
});
