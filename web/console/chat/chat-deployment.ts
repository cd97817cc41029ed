import deployment from "../../../config/deployment.json";

/** Values of outside parties the chat protocol depends on, fixed per deployment. */
export interface ChatProtocolConfig {
  /** The web domain in the names of the Kiro agent's own notifications ("_" + domain + path). */
  readonly kiroMethodDomain: string;
  /** The model providers' sign-in hosts a URL elicitation may open. */
  readonly signInHosts: readonly string[];
}

export const deployedChatProtocolConfig: ChatProtocolConfig = Object.freeze({
  kiroMethodDomain: deployment.kiroMethodDomain,
  signInHosts: Object.freeze(deployment.providerSignInHosts.map((host) => host.toLowerCase())),
});
