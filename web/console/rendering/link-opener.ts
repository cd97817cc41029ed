// Following a link from agent markdown. In the shell new windows are refused, so the link goes to
// the shell's validated opener, and a refusal shows the opener's own sentence.
import { bridgeInvoker, failureText, type CommandInvoker } from "../../api/transport/command-invoker.ts";
import { isDesktop } from "../../frame/shell-bridge.ts";
import { toast } from "../../frame/toasts/toast.ts";

export interface LinkOpener {
  /** Whether the click is taken over (the browser's own navigation then stays out). */
  readonly handlesClicks: boolean;
  open(href: string): Promise<void>;
}

export function shellLinkOpener(invoke: CommandInvoker, showError: (sentence: string) => void, baseUri: () => string): LinkOpener {
  return {
    handlesClicks: true,
    open: async (href) => {
      try {
        await invoke("open_external_url", { url: new URL(href, baseUri()).href });
      } catch (failure) {
        showError(failureText(failure));
      }
    },
  };
}

const browserOpener: LinkOpener = { handlesClicks: false, open: async () => {} };

export function pageLinkOpener(): LinkOpener {
  return isDesktop() ? shellLinkOpener(bridgeInvoker, (sentence) => void toast.error(sentence), () => document.baseURI) : browserOpener;
}
